"""The type stub shipped with the module (src/_wendrel.pyi) against the
module itself: every public name, the signature of every constructor and
method, which properties can be set, and the type of every constant."""
import ast
import inspect
import pathlib

import pytest

import _wendrel

STUB = pathlib.Path(__file__).resolve().parents[1] / "src" / "_wendrel.pyi"
TREE = ast.parse(STUB.read_text())
STUB_CLASSES = {node.name: node for node in TREE.body if isinstance(node, ast.ClassDef)}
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
    assert sorted(stub_members(STUB_CLASSES[name]).keys() - {"__init__"}) == \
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
        assert "__init__" not in members  # cannot be created from Python
    else:
        stub_init = signature_of(members["__init__"][1])
        without_self = stub_init.replace(parameters=list(stub_init.parameters.values())[1:])
        assert without_self == inspect.signature(cls)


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


def test_every_method_has_a_one_line_description():
    for cls_node in STUB_CLASSES.values():
        for node in cls_node.body:
            if isinstance(node, ast.FunctionDef) and not node.decorator_list:
                doc = ast.get_docstring(node)
                assert doc and "\n" not in doc, f"{cls_node.name}.{node.name}"
