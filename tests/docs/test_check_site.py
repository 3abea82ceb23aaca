"""The browser check finds each fault it is there for, on a small site made here, and passes a sound page.

    build/venv-docs/bin/python -m pytest tests/docs   (needs chromium and chromium-driver)
"""

import base64

import pytest

import check_site

PNG = base64.b64decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==")
TEXT = "<p>Enough words for a page that is not empty.</p>"
COLUMN = '<article style="width: 600px">'  # a main column narrower than the window
LONG = "x = 1  # " + "a line of code longer than the column " * 3

# page body -> the problem the check must report (None: none at all)
CASES = {
    "sound": (f'<article>{TEXT}<a href="target.html#here">t</a><a href="/">home</a><img src="dot.png"></article>',
              None),
    "broken_link": (f'<article>{TEXT}<a href="missing.html">m</a></article>', "broken link"),
    "missing_anchor": (f'<article>{TEXT}<a href="target.html#nowhere">n</a></article>', "missing anchor"),
    "missing_image": (f'<article>{TEXT}<img src="missing.png"></article>', "image not loaded"),
    "script_error": (f'<article>{TEXT}</article><script>throw new Error("boom")</script>', "console:"),
    "empty": ("<article> </article>", "empty page"),
    "fits": (f'{COLUMN}{TEXT * 20}<pre style="overflow: auto">x = 1</pre><table><tr><td>{TEXT}</td></tr>'
             f'</table><img src="dot.png" style="width: 100%"></article>', None),
    "code_scrolls": (f'{COLUMN}{TEXT}<pre style="overflow: auto">{LONG}</pre></article>', "wider than its column"),
    "code_cut": (f'{COLUMN}{TEXT}<pre style="overflow: hidden">{LONG}</pre></article>', "wider than its column"),
    "table_sticks_out": (f'{COLUMN}{TEXT}<table style="width: 900px"><tr><td>a</td></tr></table></article>',
                         "wider than its column"),
}


@pytest.fixture(scope="module")
def site(tmp_path_factory):
    root = tmp_path_factory.mktemp("site")
    (root / "dot.png").write_bytes(PNG)
    (root / "favicon.ico").write_bytes(PNG)
    pages = {"index": TEXT, "target": f'<article>{TEXT}<h2 id="here">Here</h2></article>'}
    pages.update({name: body for name, (body, _) in CASES.items()})
    for name, body in pages.items():
        (root / f"{name}.html").write_text(f"<!DOCTYPE html><html><head><title>{name}</title></head>"
                                           f"<body>{body}</body></html>")
    server = check_site.serve(root)
    driver = check_site.browser()
    base = f"http://127.0.0.1:{server.server_address[1]}"
    facts = {f"{name}.html": check_site.visit(driver, f"{base}/{name}.html") for name in pages}
    yield root, base, facts
    driver.quit()
    server.shutdown()


@pytest.mark.parametrize("name", CASES)
def test_each_fault_is_reported(site, name):
    root, base, facts = site
    problems = check_site.page_problems(facts[f"{name}.html"], facts, base, root)
    expected = CASES[name][1]
    if expected is None:
        assert problems == []
    else:
        assert any(expected in problem for problem in problems), problems
