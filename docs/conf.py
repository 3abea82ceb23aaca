"""Sphinx configuration of the voxbox site: bash scripts/docs.sh builds it into build/docs/html."""

import sys
from pathlib import Path

import voxbox

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE / "_ext"))

project = "voxbox"
copyright = "2026, the voxbox developers"
version = release = voxbox.__version__
# The project's repository. A placeholder until the project names its public home.
SOURCE_URL = "https://github.com/voxbox/voxbox"

extensions = [
    "sphinx.ext.autodoc",
    "sphinx.ext.intersphinx",
    "sphinx.ext.viewcode",
    "numpydoc",
    "sphinx_gallery.gen_gallery",
    "matplotlib.sphinxext.plot_directive",
    "voxbox_sphinx",
]

exclude_patterns = ["_build", "examples/README.rst", "auto_examples/*.ipynb", "auto_examples/*.py",
                    "auto_examples/*.zip", "auto_examples/*.md5", "auto_examples/*.codeobj.json"]
templates_path = []

autodoc_typehints = "none"          # the numpydoc sections state the types
autodoc_member_order = "bysource"
numpydoc_show_class_members = False
numpydoc_class_members_toctree = False
# The types of the Parameters and Returns sections link to their documentation.
numpydoc_xref_param_type = True
numpydoc_xref_aliases = {
    "VoxboxError": "voxbox.VoxboxError",
    "VoxboxMemoryError": "voxbox.VoxboxMemoryError",
    "Client": "distributed.Client",
    "dask.array.Array": "dask.array.Array",
}
numpydoc_xref_ignore = {"optional", "default", "of"}

# The inventories are files of the tree (docs/_intersphinx/update.py writes them from Debian's
# documentation packages and the installed NumPy): the build fetches nothing.
intersphinx_mapping = {
    name: (url, str(HERE / "_intersphinx" / f"{name}.inv")) for name, url in {
        "python": "https://docs.python.org/3/",
        "numpy": "https://numpy.org/doc/stable/",
        "scipy": "https://docs.scipy.org/doc/scipy/",
        "dask": "https://docs.dask.org/en/stable/",
        "distributed": "https://distributed.dask.org/en/stable/",
        "nibabel": "https://nipy.org/nibabel/",
    }.items()
}
intersphinx_disabled_reftypes = ["std:doc"]  # a page name such as "index" stays ours

# Every page can link to the repository: `source repository`_.
rst_epilog = f"\n.. _source repository: {SOURCE_URL}\n"

sphinx_gallery_conf = {
    "examples_dirs": str(HERE / "examples"),
    "gallery_dirs": str(HERE / "auto_examples"),
    "filename_pattern": r"/plot_",
    "download_all_examples": False,
    "remove_config_comments": True,
    "image_scrapers": ("matplotlib",),
    "matplotlib_animations": False,
    # The timing pages load jQuery and DataTables from the network: none here.
    "write_computation_times": False,
}

plot_include_source = False
plot_html_show_source_link = False
plot_html_show_formats = False
plot_formats = [("png", 100)]

html_theme = "pydata_sphinx_theme"
html_title = f"voxbox {release}"
html_show_sourcelink = False
html_favicon = "_static/favicon.svg"  # else the browser asks for a missing /favicon.ico
html_static_path = ["_static"]
html_css_files = ["voxbox.css"]
html_theme_options = {
    "navigation_with_keys": False,
    "show_toc_level": 2,
    "navbar_end": ["theme-switcher", "navbar-icon-links"],
    "header_links_before_dropdown": 4,  # with the icons, more would wrap the bar at 1280 px
    "icon_links": [{"name": "Source", "url": SOURCE_URL, "icon": "fa-brands fa-github", "type": "fontawesome"}],
    "footer_start": ["copyright"],
    "footer_end": [],
}
# Without a default the theme's script meets an empty mode on a first visit and logs an error.
html_context = {"default_mode": "auto", "source_url": SOURCE_URL}
# Pages without sub-pages have no section navigation to show.
html_sidebars = {page: [] for page in ("index", "getting_started", "benchmarks", "platforms", "development",
                                        "changelog", "license")}
