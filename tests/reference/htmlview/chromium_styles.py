#!/usr/bin/python3
"""The computed style of every piece of text of an HTML page as headless
Chromium sees it (getComputedStyle of the text's element), one line per
text node that holds more than white space, in document order, fields
separated by tabs:

  text  color  background-color  font-size(px)  font-weight  font-style

Colours are "r,g,b"; a transparent background is that of the nearest
ancestor that has one ("none" when no ancestor has one). The text has its
white space collapsed. The viewer's text runs are compared with these lines
(tests/htmlview/ElementStylesTest.cpp).

The fixtures tests/data/htmlview/result_{worked,data}.htm are the result
document's HTML (tests/report/ReportSamples); result_*_text.htm are the same
with every <table>...</table> removed (re.sub(r'(?is)<table.*?</table>\s*',
'', page)), and chromium_*_text.txt their styles from this script.

usage: chromium_styles.py page.htm > styles.txt
"""
import html
import os
import re
import subprocess
import sys
import tempfile

SCRIPT = r"""
<script>
(function () {
  var lines = [];
  function rgb(c) {
    var m = c.match(/rgba?\((\d+), (\d+), (\d+)(, ([\d.]+))?\)/);
    if (!m) return c;
    if (m[5] !== undefined && parseFloat(m[5]) === 0) return 'none';
    return m[1] + ',' + m[2] + ',' + m[3];
  }
  function background(e) {
    for (; e && e.nodeType === 1; e = e.parentNode) {
      var b = rgb(getComputedStyle(e).backgroundColor);
      if (b !== 'none') return b;
    }
    return 'none';
  }
  var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (var n = walker.nextNode(); n; n = walker.nextNode()) {
    var text = n.nodeValue.replace(/\s+/g, ' ').trim();
    var e = n.parentNode;
    if (!text || e.tagName === 'SCRIPT') continue;
    var s = getComputedStyle(e);
    lines.push([text, rgb(s.color), background(e), s.fontSize.replace('px', ''), s.fontWeight,
                s.fontStyle].join('\t'));
  }
  var out = document.createElement('pre');
  out.id = 'quill-out';
  out.textContent = lines.join('\n');
  document.documentElement.appendChild(out);
})();
</script>
"""


def main():
    page = open(sys.argv[1], 'rb').read().decode('latin-1')
    at = page.lower().rfind('</body>')
    page = page[:at] + SCRIPT + page[at:] if at >= 0 else page + SCRIPT
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, 'page.htm')
        with open(path, 'wb') as f:
            f.write(page.encode('latin-1'))
        dom = subprocess.run(['/usr/bin/chromium', '--headless', '--no-sandbox', '--disable-gpu',
                              '--dump-dom', 'file://' + path],
                             capture_output=True, check=True).stdout.decode('utf-8')
    m = re.search(r'<pre id="quill-out">(.*?)</pre>', dom, re.S)
    print(html.unescape(m.group(1)))


if __name__ == '__main__':
    main()
