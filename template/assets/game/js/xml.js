// A small XML reader for the game's own files (musics.xml, language.xml).
// It covers what those files use: a declaration, elements, attributes,
// text, CDATA sections, comments and the predefined/numeric entities.
// One parser for the browser and for node keeps both paths identical.

export class XmlError extends Error {
  constructor(message, line) {
    super(line ? `${message} (line ${line})` : message);
    this.name = 'XmlError';
    this.line = line;
  }
}

const NAMED_ENTITIES = { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" };

function decodeEntities(raw, lineAt) {
  if (raw.indexOf('&') < 0) return raw;
  return raw.replace(/&([^;&\s]*);?/g, (whole, name, offset) => {
    if (!whole.endsWith(';')) throw new XmlError(`Unterminated entity "${whole}"`, lineAt(offset));
    if (name[0] === '#') {
      const code = name[1] === 'x' || name[1] === 'X'
        ? parseInt(name.slice(2), 16)
        : parseInt(name.slice(1), 10);
      if (!Number.isFinite(code) || code < 0 || code > 0x10ffff) {
        throw new XmlError(`Bad character reference "${whole}"`, lineAt(offset));
      }
      return String.fromCodePoint(code);
    }
    if (!(name in NAMED_ENTITIES)) throw new XmlError(`Unknown entity "${whole}"`, lineAt(offset));
    return NAMED_ENTITIES[name];
  });
}

const NAME_RE = /[A-Za-z_:\u00C0-\uFFFF][-A-Za-z0-9_:.\u00B7\u00C0-\uFFFF]*/y;
const SPACE_RE = /\s*/y;

// Returns the root element: { name, attrs, children: [element], text }.
// `text` is the concatenated character data (text and CDATA) directly inside.
export function parseXml(source) {
  if (typeof source !== 'string') throw new XmlError('No XML text');
  let s = source;
  if (s.charCodeAt(0) === 0xfeff) s = s.slice(1);
  let pos = 0;

  const lineAt = (p) => {
    let line = 1;
    for (let i = 0; i < p && i < s.length; i++) if (s.charCodeAt(i) === 10) line++;
    return line;
  };
  const fail = (msg, p = pos) => { throw new XmlError(msg, lineAt(p)); };
  const skipSpace = () => { SPACE_RE.lastIndex = pos; SPACE_RE.exec(s); pos = SPACE_RE.lastIndex; };
  const readName = () => {
    NAME_RE.lastIndex = pos;
    const m = NAME_RE.exec(s);
    if (!m) fail('Expected a name');
    pos = NAME_RE.lastIndex;
    return m[0];
  };
  const skipUntil = (marker, what) => {
    const end = s.indexOf(marker, pos);
    if (end < 0) fail(`Unterminated ${what}`);
    const body = s.slice(pos, end);
    pos = end + marker.length;
    return body;
  };

  // Prolog: declaration, comments, processing instructions, doctype.
  let root = null;
  for (;;) {
    skipSpace();
    if (pos >= s.length) break;
    if (s.startsWith('<?', pos)) { pos += 2; skipUntil('?>', 'processing instruction'); continue; }
    if (s.startsWith('<!--', pos)) { pos += 4; skipUntil('-->', 'comment'); continue; }
    if (s.startsWith('<!DOCTYPE', pos)) { pos += 9; skipUntil('>', 'doctype'); continue; }
    if (s[pos] !== '<') fail('Text outside the root element');
    if (root) fail('More than one root element');
    root = parseElement();
  }
  if (!root) fail('No root element');
  return root;

  function parseElement() {
    const start = pos;
    pos++; // '<'
    const el = { name: readName(), attrs: {}, children: [], text: '' };
    for (;;) {
      skipSpace();
      if (s.startsWith('/>', pos)) { pos += 2; return el; }
      if (s[pos] === '>') { pos++; break; }
      if (pos >= s.length) fail(`Unterminated start tag <${el.name}>`, start);
      const attrName = readName();
      skipSpace();
      if (s[pos] !== '=') fail(`Attribute "${attrName}" has no value`);
      pos++;
      skipSpace();
      const quote = s[pos];
      if (quote !== '"' && quote !== "'") fail(`Attribute "${attrName}" is not quoted`);
      pos++;
      const valueStart = pos;
      const raw = skipUntil(quote, 'attribute value');
      if (raw.indexOf('<') >= 0) fail(`"<" in attribute "${attrName}"`, valueStart);
      if (Object.prototype.hasOwnProperty.call(el.attrs, attrName)) fail(`Duplicate attribute "${attrName}"`, valueStart);
      el.attrs[attrName] = decodeEntities(raw, (o) => lineAt(valueStart + o));
    }
    for (;;) {
      if (pos >= s.length) fail(`Element <${el.name}> is not closed`, start);
      if (s.startsWith('<![CDATA[', pos)) {
        pos += 9;
        el.text += skipUntil(']]>', 'CDATA section');
      } else if (s.startsWith('<!--', pos)) {
        pos += 4;
        skipUntil('-->', 'comment');
      } else if (s.startsWith('<?', pos)) {
        pos += 2;
        skipUntil('?>', 'processing instruction');
      } else if (s.startsWith('</', pos)) {
        pos += 2;
        const closing = readName();
        skipSpace();
        if (s[pos] !== '>') fail(`Bad end tag </${closing}`);
        pos++;
        if (closing !== el.name) fail(`End tag </${closing}> does not match <${el.name}>`);
        return el;
      } else if (s[pos] === '<') {
        el.children.push(parseElement());
      } else {
        const textStart = pos;
        let end = s.indexOf('<', pos);
        if (end < 0) end = s.length;
        el.text += decodeEntities(s.slice(pos, end), (o) => lineAt(textStart + o));
        pos = end;
      }
    }
  }
}

export function childElement(el, name) {
  return el.children.find((c) => c.name === name) || null;
}

export function childElements(el, name) {
  return el.children.filter((c) => c.name === name);
}

// Value of a child element (CDATA or text), or undefined when the child is absent.
export function childText(el, name) {
  const c = childElement(el, name);
  return c ? c.text : undefined;
}
