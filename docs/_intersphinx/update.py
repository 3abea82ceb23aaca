"""Writes the intersphinx inventories beside this file, which the site's build reads instead of
fetching them (the machines reach only Debian's packages and the Python package index).

    python docs/_intersphinx/update.py   (as root, for apt-get; in a venv with numpy)

- python, scipy, dask, distributed: the objects.inv of Debian's documentation packages
  (python3.11-doc, python-scipy-doc, python-dask-doc, python-distributed-doc), unchanged.
- nibabel: Debian's python-nibabel-doc ships the built site without its objects.inv; the
  inventory is made from that site's search index, which lists the same objects with their pages
  and anchors.
- numpy: Debian 12 has no documentation package of NumPy; the inventory is made from the
  installed numpy's namespace, each object on the page where NumPy's reference documents its kind
  (a function on reference/generated/numpy.NAME.html, a scalar type on arrays.scalars.html, ...).

The packages are fetched with ``apt-get download`` into a scratch folder: nothing is installed.
conf.py names the sites the inventories' pages belong to.
"""

import inspect
import json
import shutil
import subprocess
import tempfile
import zlib
from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent
SHIPPED = {  # inventory -> (Debian package, its objects.inv)
    "python": ("python3.11-doc", "usr/share/doc/python3.11/html/objects.inv"),
    "scipy": ("python-scipy-doc", "usr/share/doc/python-scipy-doc/html/objects.inv"),
    "dask": ("python-dask-doc", "usr/share/doc/python-dask-doc/html/objects.inv"),
    "distributed": ("python-distributed-doc", "usr/share/doc/python-distributed-doc/html/objects.inv"),
}
NIBABEL = ("python-nibabel-doc", "usr/share/doc/python-nibabel-doc/html/searchindex.js")
# Terms of NumPy's glossary that the pages and docstrings use.
NUMPY_TERMS = ("array_like", "C order", "Fortran order", "column-major", "view", "copy")


def unpack(package, scratch):
    """The folder a Debian package is unpacked into, under scratch, and the package's version."""
    subprocess.run(["apt-get", "download", "-q", package], cwd=scratch, check=True, capture_output=True)
    deb = str(next(Path(scratch).glob(f"{package}_*.deb")))
    subprocess.run(["dpkg-deb", "-x", deb, str(Path(scratch) / "root")], check=True)
    version = subprocess.run(["dpkg-deb", "-f", deb, "Version"], check=True, capture_output=True, text=True)
    return Path(scratch) / "root", version.stdout.strip()


def write_inventory(path, project, version, entries):
    """An inventory in Sphinx's format 2: entries are (name, domain:role, priority, uri, shown)."""
    header = (f"# Sphinx inventory version 2\n# Project: {project}\n# Version: {version}\n"
              "# The remainder of this file is compressed using zlib.\n")
    body = "".join(f"{name} {role} {priority} {uri} {shown}\n" for name, role, priority, uri, shown in sorted(entries))
    path.write_bytes(header.encode() + zlib.compress(body.encode()))


def nibabel_entries(searchindex):
    """The objects of a Sphinx site's search index, as inventory entries."""
    text = searchindex.read_text()
    index = json.loads(text[text.index("(") + 1:text.rindex(")")])
    roles = index["objtypes"]
    entries = []
    for prefix, objects in index["objects"].items():
        for document, kind, priority, anchor, name in objects:
            full = f"{prefix}.{name}" if prefix else name
            role = roles[str(kind)]
            anchor = {"": full, "-": f"{role.split(':')[1]}-{full}"}.get(anchor, anchor)
            entries.append((full, role, priority, f"{index['docnames'][document]}.html#{anchor}", "-"))
    return entries


def numpy_entries():
    """NumPy's public objects on the pages of its reference that document each kind."""
    entries = [("numpy", "py:module", 0, "reference/index.html#module-numpy", "-")]
    for name in sorted(n for n in dir(np) if not n.startswith("_")):
        value = getattr(np, name)
        full = f"numpy.{name}"
        if inspect.ismodule(value):
            continue
        if isinstance(value, type) and issubclass(value, np.generic):
            entries.append((full, "py:class", 1, f"reference/arrays.scalars.html#{full}", "-"))
        elif isinstance(value, (float, type(np.newaxis))):
            entries.append((full, "py:data", 1, f"reference/constants.html#{full}", "-"))
        else:
            role = "py:class" if isinstance(value, type) else "py:function"
            entries.append((full, role, 1, f"reference/generated/{full}.html#{full}", "-"))
    for name in sorted(n for n in dir(np.ndarray) if not n.startswith("_")):
        role = "py:method" if callable(getattr(np.ndarray, name)) else "py:attribute"
        full = f"numpy.ndarray.{name}"
        entries.append((full, role, 1, f"reference/generated/{full}.html#{full}", "-"))
    for name in ("Generator", "default_rng"):
        full = f"numpy.random.{name}"
        role = "py:class" if name == "Generator" else "py:function"
        entries.append((full, role, 1, f"reference/random/generator.html#{full}", "-"))
    for name in sorted(n for n in dir(np.random.Generator) if not n.startswith("_")):
        full = f"numpy.random.Generator.{name}"
        entries.append((full, "py:method", 1, f"reference/random/generated/{full}.html#{full}", "-"))
    entries.append(("numpy.typing.ArrayLike", "py:data", 1, "reference/typing.html#numpy.typing.ArrayLike", "-"))
    # Sphinx looks terms up in lower case; their anchors keep the term's case.
    entries += [(term.lower(), "std:term", -1, f"glossary.html#term-{term.replace(' ', '-')}", term)
                for term in NUMPY_TERMS]
    # numpydoc links the type "scalar" to this section
    entries.append(("arrays.scalars", "std:label", -1, "reference/arrays.scalars.html#arrays-scalars", "Scalars"))
    return entries


def main():
    for name, (package, inventory) in SHIPPED.items():
        with tempfile.TemporaryDirectory() as scratch:
            shutil.copyfile(unpack(package, scratch)[0] / inventory, HERE / f"{name}.inv")
    with tempfile.TemporaryDirectory() as scratch:
        package, index = NIBABEL
        root, version = unpack(package, scratch)
        write_inventory(HERE / "nibabel.inv", "NiBabel", version.split("-")[0], nibabel_entries(root / index))
    write_inventory(HERE / "numpy.inv", "NumPy", np.__version__, numpy_entries())
    for path in sorted(HERE.glob("*.inv")):
        print(f"{path.name}: {path.stat().st_size} bytes")


if __name__ == "__main__":
    main()
