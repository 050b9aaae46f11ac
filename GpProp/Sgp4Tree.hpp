// The satellite registry's tree: a height-balanced (AVL) binary search tree
// keyed by signed 64-bit keys. It is a template so that it can be checked on
// its own.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace pelorin {

// AVL tree of nodes that may own a value. Balance is the height of the right
// subtree minus that of the left one.
template <class V>
class AvlTree {
 public:
  struct Node {
    int64_t key = 0;
    int32_t balance = 0;
    std::unique_ptr<Node> left;
    std::unique_ptr<Node> right;
    std::unique_ptr<V> sat;
    bool inblock = false;  // an address key: its value lives in the key's block
    V* inblockvalue = nullptr;  // that value (not owned), or none
  };
  using Link = std::unique_ptr<Node>;

  // Links the node; false (node left with the caller) when the key exists.
  bool insert(Link& node) {
    bool grew = false;
    return insert(root_, node, grew);
  }

  // Removes the key's node and releases its value; false when absent.
  bool remove(int64_t key) {
    bool shrank = false;
    return remove(root_, key, shrank);
  }

  Node* findnode(int64_t key) const {
    Node* p = root_.get();
    while (p != nullptr) {
      if (key < p->key) {
        p = p->left.get();
      } else if (key > p->key) {
        p = p->right.get();
      } else {
        return p;
      }
    }
    return nullptr;
  }

  int32_t count() const { return count(root_.get()); }
  bool empty() const { return !root_; }
  const Node* root() const { return root_.get(); }

  // Visits every node in post-order, then drops them all.
  template <class F>
  void clear(F&& visit) {
    postorder(root_.get(), visit);
    drop(root_);
  }

  // Visits every node in order (reading only).
  template <class F>
  void each(F&& visit) const {
    inorder(root_.get(), visit);
  }

  // Height of the tree, and whether every stored balance, the key order and
  // the AVL bound hold (for checks).
  int height() const { return height(root_.get()); }
  bool valid() const {
    bool ok = true;
    check(root_.get(), nullptr, nullptr, ok);
    return ok;
  }

  ~AvlTree() { drop(root_); }

 private:
  static int32_t count(const Node* p) { return p ? 1 + count(p->left.get()) + count(p->right.get()) : 0; }

  template <class F>
  static void postorder(Node* p, F& visit) {
    if (p == nullptr) return;
    postorder(p->left.get(), visit);
    postorder(p->right.get(), visit);
    visit(*p);
  }

  template <class F>
  static void inorder(const Node* p, F& visit) {
    if (p == nullptr) return;
    inorder(p->left.get(), visit);
    visit(*p);
    inorder(p->right.get(), visit);
  }

  // Releases iteratively deep trees without deep recursion in destructors.
  static void drop(Link& p) {
    if (!p) return;
    drop(p->left);
    drop(p->right);
    p.reset();
  }

  static int height(const Node* p) {
    if (p == nullptr) return 0;
    int l = height(p->left.get()), r = height(p->right.get());
    return 1 + (l > r ? l : r);
  }

  static int check(const Node* p, const int64_t* lo, const int64_t* hi, bool& ok) {
    if (p == nullptr) return 0;
    if ((lo && p->key <= *lo) || (hi && p->key >= *hi)) ok = false;
    int l = check(p->left.get(), lo, &p->key, ok);
    int r = check(p->right.get(), &p->key, hi, ok);
    if (r - l != p->balance || p->balance < -1 || p->balance > 1) ok = false;
    return 1 + (l > r ? l : r);
  }

  static bool insert(Link& p, Link& node, bool& grew) {
    if (!p) {
      p = std::move(node);
      grew = true;
      return true;
    }
    const int64_t key = node->key;
    if (key < p->key) {
      if (!insert(p->left, node, grew)) return false;
      if (grew) {
        if (p->balance == 1) {
          p->balance = 0;
          grew = false;
        } else if (p->balance == 0) {
          p->balance = -1;
        } else {
          rotate_after_left_insert(p);
          grew = false;
        }
      }
      return true;
    }
    if (key > p->key) {
      if (!insert(p->right, node, grew)) return false;
      if (grew) {
        if (p->balance == -1) {
          p->balance = 0;
          grew = false;
        } else if (p->balance == 0) {
          p->balance = 1;
        } else {
          rotate_after_right_insert(p);
          grew = false;
        }
      }
      return true;
    }
    return false;
  }

  static void rotate_after_left_insert(Link& n) {
    Link l = std::move(n->left);
    if (l->balance == -1) {
      n->left = std::move(l->right);
      n->balance = 0;
      l->right = std::move(n);
      l->balance = 0;
      n = std::move(l);
    } else {
      Link r = std::move(l->right);
      l->right = std::move(r->left);
      n->left = std::move(r->right);
      n->balance = r->balance == -1 ? 1 : 0;
      l->balance = r->balance == 1 ? -1 : 0;
      r->left = std::move(l);
      r->right = std::move(n);
      r->balance = 0;
      n = std::move(r);
    }
  }

  static void rotate_after_right_insert(Link& n) {
    Link r = std::move(n->right);
    if (r->balance == 1) {
      n->right = std::move(r->left);
      n->balance = 0;
      r->left = std::move(n);
      r->balance = 0;
      n = std::move(r);
    } else {
      Link l = std::move(r->left);
      r->left = std::move(l->right);
      n->right = std::move(l->left);
      n->balance = l->balance == 1 ? -1 : 0;
      r->balance = l->balance == -1 ? 1 : 0;
      l->right = std::move(r);
      l->left = std::move(n);
      l->balance = 0;
      n = std::move(l);
    }
  }

  // The left subtree of p shrank.
  static void left_shrink(Link& p, bool& shrank) {
    if (p->balance == -1) {
      p->balance = 0;
    } else if (p->balance == 0) {
      p->balance = 1;
      shrank = false;
    } else {
      Link r = std::move(p->right);
      const int32_t b1 = r->balance;
      if (b1 >= 0) {
        p->right = std::move(r->left);
        if (b1 == 0) {
          p->balance = 1;
          r->balance = -1;
          shrank = false;
        } else {
          p->balance = 0;
          r->balance = 0;
        }
        r->left = std::move(p);
        p = std::move(r);
      } else {
        Link l = std::move(r->left);
        const int32_t b2 = l->balance;
        r->left = std::move(l->right);
        p->right = std::move(l->left);
        p->balance = b2 == 1 ? -1 : 0;
        r->balance = b2 == -1 ? 1 : 0;
        l->right = std::move(r);
        l->left = std::move(p);
        l->balance = 0;
        p = std::move(l);
      }
    }
  }

  // The right subtree of p shrank.
  static void right_shrink(Link& p, bool& shrank) {
    if (p->balance == 1) {
      p->balance = 0;
    } else if (p->balance == 0) {
      p->balance = -1;
      shrank = false;
    } else {
      Link l = std::move(p->left);
      const int32_t b1 = l->balance;
      if (b1 <= 0) {
        p->left = std::move(l->right);
        if (b1 == 0) {
          p->balance = -1;
          l->balance = 1;
          shrank = false;
        } else {
          p->balance = 0;
          l->balance = 0;
        }
        l->right = std::move(p);
        p = std::move(l);
      } else {
        Link r = std::move(l->right);
        const int32_t b2 = r->balance;
        l->right = std::move(r->left);
        p->left = std::move(r->right);
        p->balance = b2 == -1 ? 1 : 0;
        l->balance = b2 == 1 ? -1 : 0;
        r->left = std::move(l);
        r->right = std::move(p);
        r->balance = 0;
        p = std::move(r);
      }
    }
  }

  // Moves the rightmost node of r's subtree into q (key and value), unlinks it.
  static void take_predecessor(Link& r, Node& q, bool& shrank) {
    if (r->right) {
      take_predecessor(r->right, q, shrank);
      if (shrank) right_shrink(r, shrank);
    } else {
      q.key = r->key;
      q.sat = std::move(r->sat);
      q.inblock = r->inblock;
      q.inblockvalue = r->inblockvalue;
      Link gone = std::move(r);
      r = std::move(gone->left);
      shrank = true;
    }
  }

  static bool remove(Link& p, int64_t key, bool& shrank) {
    if (!p) return false;
    if (key < p->key) {
      if (!remove(p->left, key, shrank)) return false;
      if (shrank) left_shrink(p, shrank);
      return true;
    }
    if (key > p->key) {
      if (!remove(p->right, key, shrank)) return false;
      if (shrank) right_shrink(p, shrank);
      return true;
    }
    if (!p->right) {
      Link gone = std::move(p);
      p = std::move(gone->left);
      shrank = true;
    } else if (!p->left) {
      Link gone = std::move(p);
      p = std::move(gone->right);
      shrank = true;
    } else {
      std::unique_ptr<V> removed = std::move(p->sat);
      take_predecessor(p->left, *p, shrank);
      if (shrank) left_shrink(p, shrank);
    }
    return true;
  }

  Link root_;
};

}  // namespace pelorin
