// The drawn diagram as standalone image files: an SVG that carries the
// theme's colours in place of the page's style variables, and a PNG drawn
// from that SVG.
import { pngScale, type Bounds } from "./layout";

const SVG_NS = "http://www.w3.org/2000/svg";

const escapeAttr = (s: string) => s.replaceAll("&", "&amp;").replaceAll('"', "&quot;").replaceAll("<", "&lt;");

/**
 * Replaces every reference to a style variable with its current value ("#888"
 * when it has none). The markup uses them only as whole attribute values, and
 * a name's own text never holds a bare double quote (it is escaped), so a
 * table named "var(--bg)" keeps its name.
 */
export function inlineVariables(text: string, valueOf: (name: string) => string): string {
  return text.replace(
    /"var\((--[A-Za-z0-9_-]+)\)"/g,
    (_m, name: string) => `"${escapeAttr(valueOf(name).trim() || "#888")}"`,
  );
}

/**
 * The diagram's content (its lines and boxes, drawn without pan and zoom) as
 * an SVG document over `b`, on the current background colour.
 */
export function renderSvg(content: string, b: Bounds, style: CSSStyleDeclaration): string {
  const valueOf = (name: string) => style.getPropertyValue(name);
  const bg = style.getPropertyValue("--bg").trim() || "#ffffff";
  const w = Math.ceil(b.width);
  const h = Math.ceil(b.height);
  return (
    `<svg xmlns="${SVG_NS}" width="${w}" height="${h}" viewBox="${b.x} ${b.y} ${b.width} ${b.height}">` +
    `<rect x="${b.x}" y="${b.y}" width="${b.width}" height="${b.height}" fill="${escapeAttr(bg)}"/>` +
    `<g>${inlineVariables(content, valueOf)}</g>` +
    `</svg>`
  );
}

/** The SVG drawn into a PNG data URL at the scale the diagram's size allows. */
export function renderPng(svg: string, width: number, height: number): Promise<string> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => {
      try {
        const k = pngScale(width, height);
        const canvas = document.createElement("canvas");
        canvas.width = Math.ceil(width * k);
        canvas.height = Math.ceil(height * k);
        const ctx = canvas.getContext("2d");
        if (!ctx) throw new Error("no canvas");
        ctx.drawImage(image, 0, 0, canvas.width, canvas.height);
        resolve(canvas.toDataURL("image/png"));
      } catch {
        reject(new Error("The diagram could not be rendered as an image."));
      }
    };
    image.onerror = () => reject(new Error("The diagram could not be rendered as an image."));
    image.src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svg);
  });
}
