// The SVG of the ER diagram's boxes and lines as text: the canvas draws each
// box and line from it, and the image exports join it for every box at once
// without putting thousands of boxes into the page.
import type { ErColumn, ErTable } from "../../generated/bindings";
import type { Cardinality, ErEdge } from "./model";
import { endGlyph, typeLabel, type Point, type Route, type Size } from "./layout";
import { visibleText } from "./visibleText";

export const MONO = "JetBrains Mono, SF Mono, Menlo, monospace";
export const SANS = "-apple-system, BlinkMacSystemFont, Segoe UI, sans-serif";

/**
 * Text as it may stand in SVG content or in a double-quoted attribute: what
 * XML cannot carry shown as `visibleText` does, the rest escaped.
 */
export function escapeXml(text: string): string {
  return visibleText(text)
    .replaceAll("&", "&amp;")
    .replaceAll("<", "&lt;")
    .replaceAll(">", "&gt;")
    .replaceAll('"', "&quot;");
}

/** The mark in front of a column: PK, FK, fk? (guessed) or UQ; empty for none. */
export type MarkOf = (table: string, column: ErColumn) => string;

/** What a box holds: its tooltip, frame, header and one line per column. */
export function boxContent(t: ErTable, size: Size, mark: MarkOf, selected: boolean, live: boolean): string {
  const parts = [
    `<title>${escapeXml(t.name + (live ? " — double-click to open" : ""))}</title>`,
    `<rect width="${size.width}" height="${size.height}" rx="6" fill="var(--panel)" ` +
      `stroke="${selected ? "var(--accent)" : "var(--border)"}" stroke-width="${selected ? 2 : 1}"/>`,
    `<line x1="0" y1="32" x2="${size.width}" y2="32" stroke="var(--border)"/>`,
    `<text x="12" y="21" font-size="13" font-weight="600" font-family="${SANS}" fill="var(--text)">${escapeXml(t.name)}</text>`,
  ];
  t.columns.forEach((c, i) => {
    const y = 32 + 22 * i + 15;
    const m = mark(t.name, c);
    if (m) {
      const fill = m === "PK" ? "var(--key)" : m === "fk?" ? "var(--text-dim)" : "var(--accent)";
      parts.push(`<text x="12" y="${y}" font-size="9" font-family="${MONO}" fill="${fill}">${m}</text>`);
    }
    parts.push(
      `<text x="36" y="${y}" font-size="12" font-family="${MONO}" font-weight="${c.pk ? 600 : 400}" ` +
        `fill="var(--text)">${escapeXml(c.name)}</text>`,
      `<text x="${size.width - 12}" y="${y}" font-size="11" font-family="${MONO}" text-anchor="end" ` +
        `fill="var(--text-dim)">${escapeXml(typeLabel(c))}</text>`,
    );
  });
  return parts.join("");
}

/** What a line holds: its tooltip, its curve and the marks at both ends. */
export function edgeContent(e: ErEdge, route: Route, card: Cardinality): string {
  const color = e.inferred ? "var(--text-dim)" : "var(--accent)";
  const tip =
    `${e.table}.${e.column} → ${e.ref_table}.${e.ref_column}` +
    (e.inferred ? " (inferred from naming — not a declared foreign key)" : "");
  const parts = [
    `<title>${escapeXml(tip)}</title>`,
    `<path d="${route.d}" fill="none" stroke="${color}" stroke-width="1.5"${e.inferred ? ' stroke-dasharray="5 4"' : ""}/>`,
  ];
  for (const g of [endGlyph(route.parent, card.parent), endGlyph(route.child, card.child)]) {
    parts.push(`<path d="${g.lines}" fill="none" stroke="${color}" stroke-width="1.5"/>`);
    if (g.circle) {
      parts.push(
        `<circle cx="${g.circle.x}" cy="${g.circle.y}" r="4" fill="var(--bg)" stroke="${color}" stroke-width="1.5"/>`,
      );
    }
  }
  return parts.join("");
}

/** A whole box as the canvas draws it, for the image exports. */
export function boxMarkup(t: ErTable, at: Point, size: Size, mark: MarkOf, live: boolean): string {
  return (
    `<g data-testid="er-box" data-table="${escapeXml(t.name)}" transform="translate(${at.x},${at.y})" opacity="1">` +
    boxContent(t, size, mark, false, live) +
    `</g>`
  );
}

/** A whole line as the canvas draws it, for the image exports. */
export function edgeMarkup(e: ErEdge, route: Route, card: Cardinality): string {
  return (
    `<g data-testid="er-edge" data-inferred="${e.inferred ? "true" : "false"}" opacity="1">` +
    edgeContent(e, route, card) +
    `</g>`
  );
}
