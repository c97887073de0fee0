// Names as the ER diagram and its files show them. A database may hold
// control characters in a table, column or type name (MariaDB takes every one
// but NUL), which no font draws and most of which XML 1.0 cannot carry, not
// even as a character reference (tab and line ends it carries, but SVG text
// draws them as blanks); the noncharacters U+FFFE and U+FFFF and a lone
// surrogate half are as unfit. Each such character is shown as one visible
// character in its place, so a name keeps its length (and its box its width)
// and reads the same on the canvas, in the SVG and PNG files and in the text
// exports that have no escape of their own.

const CONTROL_PICTURES = 0x2400;

// The C0 controls, lone surrogates (the pattern reads by code point, so a
// well-formed pair is one character and never matches), U+FFFE and U+FFFF.
// eslint-disable-next-line no-control-regex -- finding control characters is the point
const UNSHOWABLE = /[\u0000-\u001F\uD800-\uDFFF\uFFFE\uFFFF]/gu;

/**
 * `text` with each C0 control (U+0000 to U+001F, tab and line ends included)
 * as its Unicode control picture, U+2400 to U+241F (ESC as "␛"), and each of
 * U+FFFE, U+FFFF and a lone surrogate as the replacement character U+FFFD.
 * Every other character stays as it is.
 */
export function visibleText(text: string): string {
  return text.replace(UNSHOWABLE, (ch) => {
    const code = ch.charCodeAt(0);
    return code < 0x20 ? String.fromCharCode(CONTROL_PICTURES + code) : "\uFFFD";
  });
}
