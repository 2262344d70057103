import test from 'node:test';
import assert from 'node:assert/strict';
import { parseXml, XmlError, childText, childElements } from '../../assets/game/js/xml.js';

test('declaration with or without byte-order mark and line break', () => {
  const body = '<root a="1"><v><![CDATA[x]]></v></root>';
  for (const head of ['', '<?xml version="1.0" encoding="utf-8"?>', '<?xml version="1.0" encoding="utf-8"?>\r\n',
    '\ufeff<?xml version="1.0" encoding="utf-8"?>', '\ufeff<?xml version="1.0" encoding="utf-8"?>\n', '\ufeff']) {
    const root = parseXml(head + body);
    assert.equal(root.name, 'root', JSON.stringify(head));
    assert.equal(root.attrs.a, '1');
    assert.equal(childText(root, 'v'), 'x');
  }
});

test('character data: CDATA kept raw, entities decoded, comments ignored', () => {
  const root = parseXml(`<r>
    <!-- a comment <with> markup -->
    <a><![CDATA[<b>&amp; stays]]></a>
    <b>Tom &amp; Jerry &lt;3 &#233;&#x4E2D;</b>
    <c><![CDATA[one]]><![CDATA[two]]></c>
    <d><![CDATA[]]></d>
    <e name='single "quoted"' other="&quot;x&apos;"/>
  </r>`);
  assert.equal(childText(root, 'a'), '<b>&amp; stays');
  assert.equal(childText(root, 'b'), 'Tom & Jerry <3 é中');
  assert.equal(childText(root, 'c'), 'onetwo');
  assert.equal(childText(root, 'd'), '');
  assert.equal(childText(root, 'missing'), undefined);
  const e = childElements(root, 'e')[0];
  assert.deepEqual(e.attrs, { name: 'single "quoted"', other: '"x\'' });
  assert.equal(e.children.length, 0);
});

test('malformed documents are refused with a reason', () => {
  const cases = [
    ['', /No root/],
    ['just text', /outside the root/],
    ['<a>', /not closed/],
    ['<a></b>', /does not match/],
    ['<a x=1/>', /not quoted/],
    ['<a x/>', /no value/],
    ['<a x="1" x="2"/>', /Duplicate/],
    ['<a/><b/>', /More than one root/],
    ['<a>&bogus;</a>', /Unknown entity/],
    ['<a>AT&T</a>', /Unterminated entity/],
    ['<a><![CDATA[x</a>', /Unterminated CDATA/],
    ['<a x="<"/>', /"<" in attribute/],
    ['<a><!-- open</a>', /Unterminated comment/],
    ['<a>&#xZZ;</a>', /Bad character reference/],
  ];
  for (const [text, reason] of cases) {
    assert.throws(() => parseXml(text), (e) => e instanceof XmlError && reason.test(e.message), text);
  }
});

test('errors name the line they were found on', () => {
  assert.throws(() => parseXml('<?xml version="1.0"?>\n<a>\n<b>\n</a>'), (e) => e.line === 4 && /line 4/.test(e.message));
});

test('non-text input is refused', () => {
  assert.throws(() => parseXml(undefined), XmlError);
});
