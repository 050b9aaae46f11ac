"""The type stub shipped with the module (src/_wendrel.pyi) against the
module itself: every public name, the signature of every constructor and
method, which properties can be set, and the type of every constant."""
import ast
import inspect
import os
import pathlib
import pydoc
import subprocess
import sys

import pytest

import _wendrel

STUB = pathlib.Path(__file__).resolve().parents[1] / "src" / "_wendrel.pyi"
TREE = ast.parse(STUB.read_text())
# The module's classes (names with "_" are the stub's own helper types).
STUB_CLASSES = {node.name: node for node in TREE.body
                if isinstance(node, ast.ClassDef) and not node.name.startswith("_")}
MISSING = object()


def stub_members(cls_node):
    """name -> ('method', FunctionDef) | ('property', writable) | ('attribute', annotation)."""
    members = {}
    for node in cls_node.body:
        if isinstance(node, ast.FunctionDef):
            decorators = [ast.unparse(d) for d in node.decorator_list]
            if "property" in decorators:
                members[node.name] = ("property", False)
            elif f"{node.name}.setter" in decorators:
                members[node.name] = ("property", True)
            else:
                members[node.name] = ("method", node)
        elif isinstance(node, ast.AnnAssign):
            annotation = ast.unparse(node.annotation)
            if annotation.startswith("ClassVar"):
                members[node.target.id] = ("constant", annotation)
            else:
                members[node.target.id] = ("property", True)
    return members


def signature_of(function):
    """inspect.Signature of a stub function (annotations left out)."""
    args = function.args
    kinds = ([(a, inspect.Parameter.POSITIONAL_ONLY) for a in args.posonlyargs]
             + [(a, inspect.Parameter.POSITIONAL_OR_KEYWORD) for a in args.args])
    defaults = [MISSING] * (len(kinds) - len(args.defaults)) + list(args.defaults)
    params = [inspect.Parameter(a.arg, kind, default=inspect.Parameter.empty if d is MISSING
                                else ast.literal_eval(d))
              for (a, kind), d in zip(kinds, defaults)]
    params += [inspect.Parameter(a.arg, inspect.Parameter.KEYWORD_ONLY,
                                 default=inspect.Parameter.empty if d is None else ast.literal_eval(d))
               for a, d in zip(args.kwonlyargs, args.kw_defaults)]
    return inspect.Signature(params)


def runtime_members(cls):
    return {name: value for name, value in vars(cls).items() if not name.startswith("_")}


def test_every_class_of_the_module_is_in_the_stub_and_no_other():
    assert sorted(STUB_CLASSES) == sorted(_wendrel.__all__)


@pytest.mark.parametrize("name", _wendrel.__all__)
def test_the_stub_names_every_member_and_no_other(name):
    assert sorted(stub_members(STUB_CLASSES[name]).keys() - {"__new__"}) == \
        sorted(runtime_members(getattr(_wendrel, name)))


@pytest.mark.parametrize("name", _wendrel.__all__)
def test_signatures_equal_the_modules(name):
    cls = getattr(_wendrel, name)
    members = stub_members(STUB_CLASSES[name])
    for member, value in runtime_members(cls).items():
        if callable(value) or isinstance(value, staticmethod):
            kind, function = members[member]
            assert kind == "method", member
            assert signature_of(function) == inspect.signature(getattr(cls, member)), member
    if cls.__text_signature__ is None:
        assert "__new__" not in members  # cannot be created from Python
    else:
        stub_new = signature_of(members["__new__"][1])
        without_cls = stub_new.replace(parameters=list(stub_new.parameters.values())[1:])
        assert without_cls == inspect.signature(cls)


def can_set(obj, member):
    try:
        setattr(obj, member, getattr(obj, member))
    except AttributeError as error:
        assert "not writable" in str(error) or "readonly" in str(error), error
        return False
    return True


@pytest.mark.parametrize("name", [n for n in _wendrel.__all__ if n != "ParsedSensor"])
def test_properties_that_can_be_set_and_constant_types(name):
    cls = getattr(_wendrel, name)
    obj = cls()
    members = stub_members(STUB_CLASSES[name])
    for member, value in runtime_members(cls).items():
        kind, detail = members[member]
        if inspect.isgetsetdescriptor(value):
            assert kind == "property", member
            assert detail == can_set(obj, member), member
        elif not callable(value):
            assert kind == "constant" and detail == f"ClassVar[{type(value).__name__}]", member


def test_parsed_sensor_properties_are_read_only_in_the_stub():
    members = stub_members(STUB_CLASSES["ParsedSensor"])
    assert all(writable is False for kind, writable in members.values() if kind == "property")


def stub_docstrings(cls_node):
    """name -> docstring of every method and property of a stub class ("" for the class)."""
    docs = {"": ast.get_docstring(cls_node)}
    body = cls_node.body
    for node, after in zip(body, body[1:] + [None]):
        if isinstance(node, ast.FunctionDef) and node.name != "__new__" and not any(
                ast.unparse(d).endswith(".setter") for d in node.decorator_list):
            docs[node.name] = ast.get_docstring(node)
        elif isinstance(node, ast.AnnAssign) and not ast.unparse(node.annotation).startswith("ClassVar"):
            is_text = isinstance(after, ast.Expr) and isinstance(after.value, ast.Constant)
            docs[node.target.id] = after.value.value if is_text else None
    return docs


@pytest.mark.parametrize("name", _wendrel.__all__)
def test_help_gives_the_stubs_one_line_descriptions(name):
    """help() and Jupyter's ? read __doc__: every class, method and property
    has the stub's docstring, one line, and the signature stays readable."""
    cls = getattr(_wendrel, name)
    docs = stub_docstrings(STUB_CLASSES[name])
    for member, doc in docs.items():
        assert doc and "\n" not in doc, f"{name}.{member}: a one-line docstring in the stub"
        described = getattr(cls, member) if member else cls  # a property: its descriptor
        assert described.__doc__ == doc, f"{name}.{member}"
    runtime = {m for m, v in runtime_members(cls).items()
               if callable(v) or isinstance(v, staticmethod) or inspect.isgetsetdescriptor(v)}
    assert runtime <= docs.keys()
    shown = pydoc.plain(pydoc.render_doc(cls))
    assert "\n--\n" not in shown
    for member in runtime:
        assert docs[member] in shown, member
        if callable(getattr(cls, member)):
            assert inspect.signature(getattr(cls, member)) is not None, member


def test_the_module_object_has_no_docstring():
    assert _wendrel.__doc__ is None


def run_mypy_tool(*args):
    """A mypy tool run on the stub of the tree (not the installed copy)."""
    pytest.importorskip("mypy", reason="mypy is not installed (make test installs it)")
    environment = dict(os.environ, MYPYPATH=str(STUB.parent))
    return subprocess.run([sys.executable, "-m", *args], capture_output=True, text=True,
                          env=environment, cwd=STUB.parents[1])


NUMPY_SCRIPT = STUB.parents[1] / "tests" / "typing" / "numpy_arguments.py"


def test_numpy_values_are_taken_by_the_module_and_by_the_stub():
    """numpy arrays where lists of numbers go, numpy integers where keys and
    integers go, numpy floats where floats go: the module takes them, and
    mypy --strict finds no error in a script that passes them."""
    pytest.importorskip("numpy")
    ran = subprocess.run([sys.executable, str(NUMPY_SCRIPT)], capture_output=True, text=True)
    assert ran.returncode == 0, ran.stderr
    assert ran.stdout.split() == ["6", "3", "6", "105", "6"]
    checked = run_mypy_tool("mypy", "--strict", "--no-incremental", str(NUMPY_SCRIPT))
    assert checked.returncode == 0, checked.stdout + checked.stderr


def test_stubtest_finds_the_stub_equal_to_the_module():
    checked = run_mypy_tool("mypy.stubtest", "_wendrel")
    assert checked.returncode == 0, checked.stdout + checked.stderr
