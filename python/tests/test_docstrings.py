"""Every public function and class of the package documents its parameters,
what it returns, what it raises and an example, in numpydoc's sections (the
API reference is built from them; the examples run as doctests), and
carries type hints for every parameter and its result."""
import inspect

import pytest

import tovi

docscrape = pytest.importorskip("numpydoc.docscrape")


def public():
    names = [n for n in tovi.__all__ if n not in ("MISSING", "DEFAULT_K")]
    objects = [(f"tovi.{n}", getattr(tovi, n)) for n in names]
    objects += [(f"tovi.Quality.{n}", getattr(tovi.Quality, n)) for n in ("at", "plot")]
    if hasattr(tovi, "Shepard"):
        objects.append(("tovi.Shepard.plot", tovi.Shepard.plot))
    try:
        from tovi import dask
    except ImportError:
        pass
    else:
        objects += [(f"tovi.dask.{n}", getattr(dask, n)) for n in dask.__all__]
    return objects


@pytest.mark.parametrize("name,obj", public(), ids=[n for n, _ in public()])
def test_the_docstring_has_every_section(name, obj):
    doc = docscrape.ClassDoc(obj) if inspect.isclass(obj) else docscrape.FunctionDoc(obj)
    if inspect.isclass(obj) and issubclass(obj, Warning):  # raised, not called: an example is all
        assert any(">>>" in line for line in doc["Examples"]), f"{name}: no example"
        return
    documented = {p for entry in doc["Parameters"] for p in entry.name.replace(" ", "").split(",")}
    target = obj.__init__ if inspect.isclass(obj) else obj
    wanted = [p.name for p in inspect.signature(target).parameters.values()
              if p.name != "self" and p.kind not in (p.VAR_POSITIONAL, p.VAR_KEYWORD)]
    missing = [p for p in wanted if p not in documented]
    assert not missing, f"{name}: parameters not documented: {missing}"
    if not inspect.isclass(obj):
        assert doc["Returns"], f"{name}: no Returns section"
        assert doc["Raises"], f"{name}: no Raises section"
    assert any(">>>" in line for line in doc["Examples"]), f"{name}: no example"


@pytest.mark.parametrize("name,obj", public(), ids=[n for n, _ in public()])
def test_the_signature_has_type_hints(name, obj):
    if inspect.isclass(obj) and issubclass(obj, Warning):
        return
    target = obj.__init__ if inspect.isclass(obj) else obj
    signature = inspect.signature(target)
    bare = [p.name for p in signature.parameters.values() if p.name != "self" and p.annotation is p.empty]
    assert not bare, f"{name}: parameters without a type hint: {bare}"
    assert signature.return_annotation is not signature.empty, f"{name}: no return type"
