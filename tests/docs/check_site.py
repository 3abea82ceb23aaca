"""Opens every page of the built site in headless Chromium and checks what a reader would see.

    python tests/docs/check_site.py build/docs/html

Serves the folder on 127.0.0.1 and visits every page (every .html file outside
_static, whose .html files are templates). A page fails on a
JavaScript error (a SEVERE entry in the browser's console, failed loads
included), a link to a missing page of the site or to a missing anchor in it,
an image that does not load (naturalWidth 0), an empty main text, or content
wider than its column at 1280 px (a code block or table that scrolls or cuts
its content, or an element reaching past the main column; the source listings
of _modules keep the code's own line length and scroll). Then the site's
search must find the routines by name. Prints a line per failure and
ends with `N passed, M failed`; the exit status is 1 when any failed.
Needs Debian's chromium and chromium-driver (scripts/install.sh --docs) and
selenium (the docs dependency group).
"""

import argparse
import functools
import http.server
import sys
import threading
from pathlib import Path
from urllib.parse import unquote, urlsplit

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
SEARCHED = ("windowsum", "voldenoise_local", "patchgather")
MIN_TEXT = 20  # characters of main text below which a page counts as empty
WIDTH = 1280  # the browser window's width in pixels

# What a page shows, read in the browser once its images are loaded.
PAGE_SCRIPT = """
const main = document.querySelector('article') || document.querySelector('main') || document.body;
return {
  text: main.innerText.trim().length,
  ids: Array.from(document.querySelectorAll('[id], a[name]')).map(e => e.id || e.getAttribute('name')),
  links: Array.from(document.querySelectorAll('a[href]')).map(a => a.href),
  broken_images: Array.from(document.images).filter(i => i.naturalWidth === 0).map(i => i.currentSrc || i.src),
  too_wide: tooWide(main),
};

// Elements of the column whose content does not fit: a box that scrolls or cuts what it holds (a
// code block, a table's container), or one reaching past the column's edges. Only the outermost
// is named, with the start of its text.
function tooWide(column) {
  const edge = column.getBoundingClientRect();
  const found = [];
  for (const e of column.querySelectorAll('*')) {
    const box = e.getBoundingClientRect();
    if (box.width === 0 || found.some(f => f.element.contains(e))) continue;
    const clips = getComputedStyle(e).overflowX !== 'visible' && e.scrollWidth > e.clientWidth;  // whole pixels: any is a scroll bar
    const sticksOut = box.right > edge.right + 1 || box.left < edge.left - 1;
    if (clips || sticksOut) {
      const width = Math.round(clips ? e.scrollWidth : box.width);
      const text = e.innerText.trim().split('\\n')[0].slice(0, 50);
      found.push({element: e, text: `<${e.tagName.toLowerCase()}> ${width} px in ${Math.round(edge.width)}: ${text}`});
    }
  }
  return found.map(f => f.text);
}
"""
LOAD_IMAGES = "document.querySelectorAll('img[loading=lazy]').forEach(i => { i.loading = 'eager'; });"
IMAGES_DONE = "return Array.from(document.images).every(i => i.complete);"
SEARCH_RESULTS = "return Array.from(document.querySelectorAll('#search-results li')).map(li => li.innerText);"


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    """An HTTP server of folder on 127.0.0.1 at a free port, in a daemon thread."""
    handler = functools.partial(QuietHandler, directory=str(folder))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     f"--window-size={WIDTH},900"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


def visit(driver, url):
    """The page's facts (PAGE_SCRIPT) and its SEVERE console messages."""
    driver.get(url)
    WebDriverWait(driver, 15).until(lambda d: d.execute_script("return document.readyState") == "complete")
    driver.execute_script(LOAD_IMAGES)
    WebDriverWait(driver, 15).until(lambda d: d.execute_script(IMAGES_DONE))
    facts = driver.execute_script(PAGE_SCRIPT)
    facts["search_page"] = url.endswith("/search.html")  # empty until asked: the search cases check it
    facts["source_listing"] = "/_modules/" in url
    facts["console"] = [entry["message"] for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
    return facts


def target_of(link, base, root):
    """(page path relative to root, anchor) of a link into the site, or None for one outside it."""
    parts = urlsplit(link)
    if f"{parts.scheme}://{parts.netloc}" != base:
        return None
    path = unquote(parts.path).lstrip("/")
    if path == "" or path.endswith("/"):
        path += "index.html"
    return path, unquote(parts.fragment)


def link_problems(facts, pages, base, root):
    problems = []
    for link in sorted(set(facts["links"])):
        target = target_of(link, base, root)
        if target is None:
            continue
        path, anchor = target
        if not (root / path).is_file():
            problems.append(f"broken link {link}")
        elif anchor and path in pages and anchor not in pages[path]["ids"]:
            problems.append(f"missing anchor {link}")
    return problems


def page_problems(facts, pages, base, root):
    problems = [f"console: {message}" for message in facts["console"]]
    problems += link_problems(facts, pages, base, root)
    problems += [f"image not loaded: {src}" for src in facts["broken_images"]]
    if not facts["source_listing"]:
        problems += [f"wider than its column: {element}" for element in facts["too_wide"]]
    if facts["text"] < MIN_TEXT and not facts["search_page"]:
        problems.append(f"empty page ({facts['text']} characters of text)")
    return problems


def search_problems(driver, base, term):
    driver.get(f"{base}/search.html?q={term}")
    try:
        WebDriverWait(driver, 20).until(lambda d: d.execute_script(SEARCH_RESULTS))
    except Exception:  # a timeout: no result appeared
        return [f"search for {term!r} found nothing"]
    found = driver.execute_script(SEARCH_RESULTS)
    if not any(term in text for text in found):
        return [f"search for {term!r} found {len(found)} results, none naming it"]
    return []


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("html", type=Path, help="the built site, e.g. build/docs/html")
    root = parser.parse_args().html.resolve()
    server = serve(root)
    base = f"http://127.0.0.1:{server.server_address[1]}"
    driver = browser()
    results = {}
    try:
        pages = {str(p.relative_to(root)): visit(driver, f"{base}/{p.relative_to(root)}")
                 for p in sorted(root.rglob("*.html")) if p.relative_to(root).parts[0] != "_static"}
        for path, facts in pages.items():
            results[f"page {path}"] = page_problems(facts, pages, base, root)
        for term in SEARCHED:
            results[f"search {term}"] = search_problems(driver, base, term)
    finally:
        driver.quit()
        server.shutdown()
    failed = {name: problems for name, problems in results.items() if problems}
    for name, problems in failed.items():
        for problem in problems:
            print(f"FAILED {name}: {problem}")
    print(f"{len(results) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed or not results else 0


if __name__ == "__main__":
    sys.exit(main())
