// The chart's drawing in a 720 × 360 box: what is plotted, where every item
// sits, and the shapes of bars, lines, areas and pie slices.
import { readNumber, type Row } from "../grid/cells";

export type ChartType = "bar" | "line" | "area" | "pie";

export const chartTypes: readonly { value: ChartType; label: string }[] = [
  { value: "bar", label: "Bar" },
  { value: "line", label: "Line" },
  { value: "area", label: "Area" },
  { value: "pie", label: "Pie" },
];

export const seriesColours = ["#9ece6a", "#7aa2f7", "#e0af68", "#f7768e", "#bb9af7", "#7dcfff", "#ff9e64", "#73daca"];

export const WIDTH = 720;
export const HEIGHT = 360;
export const LEFT = 48;
export const TOP = 16;
export const PLOT_WIDTH = 656;
export const PLOT_HEIGHT = 288;
export const AXIS_Y = TOP + PLOT_HEIGHT;
export const RIGHT_X = LEFT + PLOT_WIDTH;
export const LABEL_Y = 320;

const ROW_LIMIT = 500;
const PIE_LIMIT = 12;
const LABELS_SHOWN = 16;

export function plotLimit(type: ChartType): number {
  return type === "pie" ? PIE_LIMIT : ROW_LIMIT;
}

export function seriesColour(i: number): string {
  return seriesColours[i % seriesColours.length];
}

export interface Series {
  name: string;
  values: number[];
}

export interface PlotData {
  labels: string[];
  series: Series[];
  /** The top of the value scale: the largest value, at least 1. */
  top: number;
}

/** The first rows of the given ones, with their labels and series values. */
export function plotData(
  columns: readonly string[],
  rows: readonly Row[],
  x: number,
  series: readonly number[],
  limit: number,
): PlotData {
  const shown = rows.slice(0, limit);
  const labels = shown.map((row) => row[x] ?? "");
  let top = 1;
  const all = series.map((c) => {
    const values = shown.map((row) => readNumber(row[c]) ?? 0);
    for (const v of values) if (v > top) top = v;
    return { name: columns[c] || `col${c}`, values };
  });
  return { labels, series: all, top };
}

export function itemX(i: number, n: number): number {
  return LEFT + (PLOT_WIDTH * (i + 0.5)) / Math.max(1, n);
}

export function valueY(v: number, top: number): number {
  return TOP + PLOT_HEIGHT * (1 - v / top);
}

/** Values on the axis and in tooltips. */
export function formatValue(v: number): string {
  if (Math.abs(v) >= 1000) return v.toLocaleString();
  return String(Math.round(v * 100) / 100);
}

export function shortLabel(label: string): string {
  return label.length > 10 ? label.slice(0, 9) + "…" : label;
}

/** The items whose labels are drawn: all of them up to 16, else every k-th. */
export function labelShown(i: number, n: number): boolean {
  const step = n > LABELS_SHOWN ? Math.ceil(n / LABELS_SHOWN) : 1;
  return i % step === 0;
}

export interface GridLine {
  y: number;
  label: string;
}

export function gridLines(top: number): GridLine[] {
  return [0, 0.25, 0.5, 0.75, 1].map((f) => ({ y: valueY(top * f, top), label: formatValue(top * f) }));
}

export interface Bar {
  x: number;
  y: number;
  width: number;
  height: number;
  series: number;
  item: number;
}

export function bars(data: PlotData): Bar[] {
  const n = data.labels.length;
  const count = data.series.length;
  const width = Math.max(2, PLOT_WIDTH / Math.max(1, n) / Math.max(1, count) - 2);
  const out: Bar[] = [];
  data.series.forEach((s, si) => {
    s.values.forEach((v, i) => {
      if (v < 0) return;
      const y = valueY(v, data.top);
      const x = itemX(i, n) - (count * width) / 2 + si * width;
      out.push({ x, y, width, height: AXIS_Y - y, series: si, item: i });
    });
  });
  return out;
}

/** The points of one series' line, as an SVG points list. */
export function linePoints(values: readonly number[], top: number): string {
  return values.map((v, i) => `${itemX(i, values.length)},${valueY(v, top)}`).join(" ");
}

/** The area under one series' line, closed along the axis. */
export function areaPoints(values: readonly number[], top: number): string {
  return `${LEFT},${AXIS_Y} ${linePoints(values, top)} ${RIGHT_X},${AXIS_Y}`;
}

export const PIE_CX = 376;
export const PIE_CY = 160;
export const PIE_R = 140;

export interface Slice {
  path: string;
  item: number;
  value: number;
}

const round2 = (v: number): number => Math.round(v * 100) / 100;

function pointAt(turn: number): string {
  const angle = turn * 2 * Math.PI;
  return `${round2(PIE_CX + PIE_R * Math.sin(angle))},${round2(PIE_CY - PIE_R * Math.cos(angle))}`;
}

/** Wedges clockwise from the top in row order, one per value. */
export function pieSlices(values: readonly number[]): Slice[] {
  const counted = values.map((v) => Math.max(0, v));
  const total = counted.reduce((a, b) => a + b, 0) || 1;
  const slices: Slice[] = [];
  let start = 0;
  counted.forEach((v, item) => {
    const share = v / total;
    const end = start + share;
    let path: string;
    if (share >= 1) {
      // An arc from a point back to itself draws nothing: a whole turn is two halves.
      path =
        `M${PIE_CX},${PIE_CY - PIE_R} A${PIE_R},${PIE_R} 0 1 1 ${PIE_CX},${PIE_CY + PIE_R} ` +
        `A${PIE_R},${PIE_R} 0 1 1 ${PIE_CX},${PIE_CY - PIE_R} Z`;
    } else {
      const large = share > 0.5 ? 1 : 0;
      path = `M${PIE_CX},${PIE_CY} L${pointAt(start)} A${PIE_R},${PIE_R} 0 ${large} 1 ${pointAt(end)} Z`;
    }
    slices.push({ path, item, value: values[item] });
    start = end;
  });
  return slices;
}
