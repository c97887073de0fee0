// One ER tab's view: its model, settings, positions, zoom and pan, and what
// the toolbar, the canvas and the SQL panel do with them. Built afresh each
// time the tab is shown; only the saved layout outlives it.
import { api, type ErTable, type FkEdge } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { appState, type ErTab } from "../state.svelte";
import { selectorActions } from "../actions/selectors";
import {
  columnMarks,
  edgeCardinality,
  inferForeignKeys,
  markKey,
  nearestFirst,
  neighbourhoodOf,
  tablesByName,
  tablesMatching,
  type ErEdge,
} from "./model";
import {
  MAX_ZOOM,
  MIN_ZOOM,
  SQL_PANEL_WIDTH,
  diagramBounds,
  edgeRoute,
  overlaps,
  spanOf,
  visibleArea,
  fitView,
  layoutJson,
  readLayout,
  readLayoutObject,
  sizeMap,
  type Direction,
  type Point,
  type Positions,
  type SavedLayout,
  type Size,
  type Spacing,
} from "./layout";
import { toDbml, toMermaid, toPlantUml } from "./textExport";
import { layOut, paintFirst } from "./layoutThread";
import { boxMarkup, edgeMarkup, type MarkOf } from "./markup";

export type ExportFormat = "png" | "svg" | "mmd" | "dbml" | "puml";
export type ParseInfo = { dialect: string; statements: number; skipped: number; first_error: string | null };

/** How long a live diagram waits after the last change before it saves its layout. */
export const SAVE_DELAY_MS = 400;
/** How far beyond the canvas edges, in screen pixels, boxes and lines are still drawn. */
const DRAW_MARGIN = 200;
/** Boxes put into the page in the first frame of a view; the next batches follow the frames' pace. */
export const BOX_BATCH = 10;
/** The fewest and the most boxes put into the page in one frame. */
export const MIN_BOX_BATCH = 4;
export const MAX_BOX_BATCH = 160;
/**
 * A frame that took longer than this halves the next batch, one quicker
 * than the quick bound doubles it: the page keeps drawing a few frames a
 * second however slowly this machine draws text, and fills at once where
 * it draws it quickly.
 */
export const SLOW_FRAME_MS = 50;
export const QUICK_FRAME_MS = 20;
/** Movement, in diagram units, after which pressing a box counts as dragging it. */
const DRAG_THRESHOLD = 2;

type Drag =
  { kind: "box"; name: string; from: Point; start: Point; moved: boolean } | { kind: "pan"; from: Point; start: Point };

export class ErView {
  readonly tab: ErTab;
  readonly live: boolean;

  tables = $state.raw<ErTable[]>([]);
  declared = $state.raw<FkEdge[]>([]);
  parse = $state.raw<ParseInfo | null>(null);
  loading = $state(true);
  /** What the canvas says while loading: the schema is being read, then placed. */
  loadingNote = $state("Loading schema…");
  reading = $state(false);
  panelShown = $state(true);
  error = $state("");
  direction = $state<Direction>("LR");
  spacing = $state<Spacing>("comfortable");
  showInferred = $state(true);
  pos = $state.raw<Positions>({});
  zoom = $state(1);
  pan = $state.raw<Point>({ x: 20, y: 20 });
  selected = $state<string | null>(null);
  search = $state("");
  /** The SQL panel's text and dialect; the tab keeps them once drawn. */
  ddlText = $state("");
  dialect = $state("auto");
  /** The canvas size, kept current by the view. */
  canvas = $state.raw<Size>({ width: 1280, height: 720 });

  inferred = $derived(this.workedOut(this.tables, this.declared).inferred);
  shown = $derived<ErEdge[]>(this.showInferred ? [...this.declared, ...this.inferred] : this.declared);
  sizes = $derived(this.workedOut(this.tables, this.declared).sizes);
  byName = $derived(tablesByName(this.tables));
  cardinalities = $derived(this.shown.map((e) => edgeCardinality(e, this.byName)));
  /** "fk" or "guess" per table and column that a shown edge starts at. */
  marks = $derived(columnMarks(this.shown));
  /**
   * The tables and the indexes of the shown edges to draw: those in or near
   * the part of the diagram the canvas shows. A large diagram fitted to the
   * window leaves most boxes outside it, and each drawn box costs text layout.
   */
  drawn = $derived.by(() => {
    const area = visibleArea(this.pan, this.zoom, this.canvas, DRAW_MARGIN);
    if (area === null) return { tables: this.tables, edges: this.shown.map((_e, i) => i) };
    const near = (name: string) => {
      const p = this.pos[name];
      const s = this.sizes.get(name);
      return p !== undefined && s !== undefined && overlaps(area, { x: p.x, y: p.y, ...s });
    };
    const tables = this.tables.filter((t) => near(t.name));
    const edges: number[] = [];
    this.shown.forEach((e, i) => {
      const span = spanOf(this.pos, this.sizes, e.table, e.ref_table);
      if (span !== null && overlaps(area, span)) edges.push(i);
    });
    return { tables, edges };
  });
  /**
   * How many of the drawn boxes are in the page. A first view of a large
   * diagram holds hundreds of boxes of a dozen texts each: they come in a
   * batch per frame, those nearest the middle of the canvas first, so that
   * the page paints at once and never stops for the whole lot.
   */
  boxBudget = $state(BOX_BATCH);
  boxes = $derived.by(() => {
    const tables = this.drawn.tables;
    if (tables.length <= this.boxBudget) return tables;
    const mid = {
      x: (this.canvas.width / 2 - this.pan.x) / this.zoom,
      y: (this.canvas.height / 2 - this.pan.y) / this.zoom,
    };
    const distance = (t: ErTable) => {
      const p = this.pos[t.name] ?? { x: 0, y: 0 };
      const s = this.sizes.get(t.name) ?? { width: 0, height: 0 };
      return (p.x + s.width / 2 - mid.x) ** 2 + (p.y + s.height / 2 - mid.y) ** 2;
    };
    return nearestFirst(tables, distance, this.boxBudget);
  });

  private boxBatch = BOX_BATCH;

  /**
   * One more batch of boxes into the page; false once every drawn box is
   * there. `lastFrameMs`, the time the frame of the last batch took, sets
   * the size of this one.
   */
  growBoxes(lastFrameMs: number | null = null): boolean {
    if (this.boxBudget >= this.drawn.tables.length) return false;
    if (lastFrameMs !== null && lastFrameMs > SLOW_FRAME_MS)
      this.boxBatch = Math.max(MIN_BOX_BATCH, this.boxBatch >> 1);
    else if (lastFrameMs !== null && lastFrameMs < QUICK_FRAME_MS)
      this.boxBatch = Math.min(MAX_BOX_BATCH, this.boxBatch * 2);
    this.boxBudget += this.boxBatch;
    return true;
  }

  neighbourhood = $derived(this.selected === null ? null : neighbourhoodOf(this.selected, this.shown));
  private lowerNames = $derived(this.tables.map((t) => t.name.toLowerCase()));
  matches = $derived.by(() => {
    const q = this.search.trim().toLowerCase();
    return q ? tablesMatching(this.tables, this.lowerNames, q) : null;
  });

  /**
   * The guessed edges and the box sizes of the model last worked on: a
   * fresh layout needs them before the view shows the model, and working
   * them out for thousands of tables twice would hold the page up.
   */
  private worked: { tables: ErTable[]; declared: FkEdge[]; inferred: ErEdge[]; sizes: Map<string, Size> } | null = null;

  private workedOut(tables: ErTable[], declared: FkEdge[]): { inferred: ErEdge[]; sizes: Map<string, Size> } {
    const w = this.worked;
    if (w !== null && w.tables === tables && w.declared === declared) return w;
    this.worked = { tables, declared, inferred: inferForeignKeys(tables, declared), sizes: sizeMap(tables) };
    return this.worked;
  }

  private drag: Drag | null = null;
  private saveTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(tab: ErTab) {
    this.tab = tab;
    this.live = tab.source !== "ddl";
    this.ddlText = tab.ddl ?? "";
    this.dialect = tab.dialect ?? "auto";
  }

  /** Loads the model: from the server for a live tab, from the kept text otherwise. */
  async show(): Promise<void> {
    if (this.live) await this.loadLive();
    else await this.showDdl();
  }

  private async loadLive(): Promise<void> {
    const conn = selectorActions.active();
    if (!conn) {
      this.error = "No active connection.";
      this.loading = false;
      return;
    }
    const db = this.tab.db ?? "";
    try {
      const [model, layoutText] = await Promise.all([
        api.er_model(conn.id, db),
        api.er_layout(conn.id, db).catch(() => ""),
      ]);
      const declared = model.edges.filter((e) => e.table !== "" && e.ref_table !== "");
      const saved = readLayout(layoutText);
      if (saved) this.applySettings(saved);
      // A saved layout that places every table leaves nothing of a fresh
      // layout standing, so none is run: a large diagram opens at once.
      const placed = saved !== null && model.tables.every((t) => saved.pos[t.name] !== undefined);
      this.loadingNote = `Laying out ${model.tables.length.toLocaleString("en-US")} tables…`;
      const pos = placed ? {} : await this.place(model.tables, declared);
      if (pos === null) return;
      this.tables = model.tables;
      this.declared = declared;
      this.pos = pos;
      if (saved) this.restore(saved.pos);
      this.fit();
    } catch (e) {
      this.error = errorText(e);
    } finally {
      this.loading = false;
    }
  }

  private async showDdl(): Promise<void> {
    const saved = readLayoutObject(this.tab.layout);
    if (saved) this.applySettings(saved);
    this.loading = false;
    if (this.ddlText.trim() === "") return;
    if (saved) this.pos = saved.pos;
    await this.draw();
    if (this.tables.length > 0) this.panelShown = false;
    this.fit();
  }

  private applySettings(s: SavedLayout): void {
    this.direction = s.direction;
    this.spacing = s.spacing;
    this.showInferred = s.showInferred;
  }

  /** Puts back kept positions of tables that still exist. */
  private restore(kept: Positions): void {
    const pos = { ...this.pos };
    for (const t of this.tables) if (kept[t.name]) pos[t.name] = { ...kept[t.name] };
    this.pos = pos;
  }

  private layoutRun = 0;
  /** A layout is being worked out: the boxes move again when it lands. */
  placing = $state(false);

  /**
   * Where the boxes of `tables` stand after a fresh layout with the current
   * settings; null when a later layout was asked for meanwhile, whose
   * answer wins.
   */
  private async place(tables: ErTable[], declared: FkEdge[]): Promise<Positions | null> {
    const run = ++this.layoutRun;
    this.placing = true;
    try {
      return await this.placeRun(run, tables, declared);
    } finally {
      // Only the newest run ends the wait; its callers place the boxes
      // before anything outside the page runs again.
      if (run === this.layoutRun) this.placing = false;
    }
  }

  private async placeRun(run: number, tables: ErTable[], declared: FkEdge[]): Promise<Positions | null> {
    // Each step over a model of thousands of tables holds the page for a
    // moment; a frame is painted before each, so it never holds it for all.
    const w = this.worked;
    if (w === null || w.tables !== tables || w.declared !== declared) {
      await paintFirst();
      const sizes = sizeMap(tables);
      await paintFirst();
      this.worked = { tables, declared, inferred: inferForeignKeys(tables, declared), sizes };
      await paintFirst();
    }
    const { inferred, sizes } = this.workedOut(tables, declared);
    const shown = this.showInferred ? [...declared, ...inferred] : declared;
    const pos = await layOut(
      tables.map((t) => t.name),
      shown,
      this.direction,
      this.spacing,
      sizes,
    );
    return run === this.layoutRun ? pos : null;
  }

  /** Parses the SQL panel's text and draws it, keeping the boxes that were already placed. */
  async draw(): Promise<void> {
    this.reading = true;
    this.error = "";
    try {
      const r = await api.parse_ddl(this.dialect, this.ddlText);
      const pos = await this.place(r.model.tables, r.model.edges);
      if (pos === null) return;
      const kept = this.pos;
      this.tables = r.model.tables;
      this.declared = r.model.edges;
      this.parse = { dialect: r.dialect, statements: r.statements, skipped: r.skipped, first_error: r.first_error };
      this.tab.ddl = this.ddlText;
      this.tab.dialect = this.dialect;
      this.pos = pos;
      this.restore(kept);
      this.saveLayoutSoon();
      this.fit();
    } catch (e) {
      this.error = errorText(e);
    } finally {
      this.reading = false;
    }
  }

  /** Arrange, a new direction or spacing, inferred edges on or off. */
  async relayout(): Promise<void> {
    const pos = await this.place(this.tables, this.declared);
    if (pos === null) return;
    this.pos = pos;
    this.saveLayoutSoon();
    this.fit();
  }

  setDirection(d: Direction): Promise<void> {
    this.direction = d;
    return this.relayout();
  }

  setSpacing(s: Spacing): Promise<void> {
    this.spacing = s;
    return this.relayout();
  }

  setShowInferred(on: boolean): Promise<void> {
    this.showInferred = on;
    return this.relayout();
  }

  layoutText(): string {
    return layoutJson({ direction: this.direction, spacing: this.spacing, showInferred: this.showInferred }, this.pos);
  }

  saveLayoutSoon(): void {
    if (!this.live) {
      this.tab.layout = JSON.parse(this.layoutText());
      return;
    }
    if (this.saveTimer !== null) clearTimeout(this.saveTimer);
    this.saveTimer = setTimeout(() => {
      this.saveTimer = null;
      const conn = selectorActions.active();
      if (!conn) return;
      api.save_er_layout(conn.id, this.tab.db ?? "", this.layoutText()).catch(() => {});
    }, SAVE_DELAY_MS);
  }

  fit(): void {
    const b = diagramBounds(this.pos, this.sizes);
    const v = fitView(b, this.canvas, !this.live && this.panelShown);
    this.zoom = v.zoom;
    this.pan = v.pan;
    // A diagram that does not fit even at the smallest zoom shows a slice
    // around its middle, which in a large layout is often empty space
    // between boxes: the slice is moved to the box nearest that middle.
    const w = this.canvas.width - (!this.live && this.panelShown ? SQL_PANEL_WIDTH : 0);
    const h = this.canvas.height;
    if (b.width * v.zoom <= w && b.height * v.zoom <= h) return;
    const nearest = nearestBox(this.pos, this.sizes, { x: b.x + b.width / 2, y: b.y + b.height / 2 });
    if (nearest !== null) this.centreOn(nearest);
  }

  togglePanel(): void {
    this.panelShown = !this.panelShown;
    this.fit();
  }

  /** The search text and table index of the last match brought into view. */
  private lastFound = { search: "", index: -1 };

  /**
   * Brings the next table the search matches (in model order, coming round
   * after the last) to the middle of the canvas; its name, or null when
   * nothing matches. In a diagram larger than the window most matches lie
   * outside it, where dimming alone would not show them.
   */
  findNext(): string | null {
    const matches = this.matches;
    if (!matches || matches.size === 0) return null;
    const from = this.lastFound.search === this.search ? this.lastFound.index : -1;
    const n = this.tables.length;
    for (let step = 1; step <= n; step++) {
      const i = (from + step) % n;
      const name = this.tables[i].name;
      if (!matches.has(name)) continue;
      this.lastFound = { search: this.search, index: i };
      this.centreOn(name);
      return name;
    }
    return null;
  }

  /** Pans so that the box of `name` stands in the middle of the free part of the canvas. */
  centreOn(name: string): void {
    const p = this.pos[name];
    const size = this.sizes.get(name);
    if (!p || !size) return;
    const left = !this.live && this.panelShown ? SQL_PANEL_WIDTH : 0;
    const cx = left + (this.canvas.width - left) / 2;
    const cy = this.canvas.height / 2;
    this.pan = { x: cx - (p.x + size.width / 2) * this.zoom, y: cy - (p.y + size.height / 2) * this.zoom };
  }

  /** Zooms by `factor` keeping the canvas point `at` where it is. */
  zoomBy(factor: number, at: Point = { x: this.canvas.width / 2, y: this.canvas.height / 2 }): void {
    const zoom = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, this.zoom * factor));
    const r = zoom / this.zoom;
    this.pan = { x: at.x - (at.x - this.pan.x) * r, y: at.y - (at.y - this.pan.y) * r };
    this.zoom = zoom;
  }

  pressBox(name: string, at: Point): void {
    this.drag = { kind: "box", name, from: at, start: this.pos[name] ?? { x: 0, y: 0 }, moved: false };
  }

  pressBackground(at: Point): void {
    this.selected = null;
    this.drag = { kind: "pan", from: at, start: this.pan };
  }

  move(at: Point): void {
    const d = this.drag;
    if (!d) return;
    if (d.kind === "pan") {
      this.pan = { x: d.start.x + at.x - d.from.x, y: d.start.y + at.y - d.from.y };
      return;
    }
    const dx = (at.x - d.from.x) / this.zoom;
    const dy = (at.y - d.from.y) / this.zoom;
    if (Math.abs(dx) + Math.abs(dy) > DRAG_THRESHOLD) d.moved = true;
    this.pos = { ...this.pos, [d.name]: { x: d.start.x + dx, y: d.start.y + dy } };
  }

  /** Pointer released or gone from the canvas. */
  release(): void {
    const d = this.drag;
    this.drag = null;
    if (!d || d.kind !== "box") return;
    if (d.moved) this.saveLayoutSoon();
    else this.selected = this.selected === d.name ? null : d.name;
  }

  /** The mark in front of a column: PK, FK, fk? or UQ; empty for none. */
  mark: MarkOf = (table, c) => {
    if (c.pk) return "PK";
    const m = this.marks.get(markKey(table, c.name));
    if (m === "fk") return "FK";
    if (m === "guess") return "fk?";
    return c.unique ? "UQ" : "";
  };

  /**
   * Every line and box as the canvas draws them, nothing dimmed or
   * selected, without pan and zoom: built as text, so that a diagram of
   * thousands of tables is exported without drawing it all in the page.
   */
  diagramMarkup(): string {
    const parts: string[] = [];
    this.shown.forEach((e, i) => {
      const route = edgeRoute(e, this.byName, this.pos, this.sizes);
      if (route) parts.push(edgeMarkup(e, route, this.cardinalities[i]));
    });
    for (const t of this.tables) {
      const size = this.sizes.get(t.name) ?? { width: 180, height: 60 };
      parts.push(boxMarkup(t, this.pos[t.name] ?? { x: 0, y: 0 }, size, this.mark, this.live));
    }
    return parts.join("");
  }

  exportName(): string {
    return this.live ? (this.tab.db ?? "") : "schema";
  }

  textExport(format: "mmd" | "dbml" | "puml"): string {
    const write = { mmd: toMermaid, dbml: toDbml, puml: toPlantUml }[format];
    return write(this.tables, this.shown);
  }

  /** Hands the content to the back end; `render` builds it (the images need the drawn page). */
  async exportAs(format: ExportFormat, render: () => Promise<string>): Promise<void> {
    try {
      const content = await render();
      const path = await api.save_diagram(this.exportName(), format, content);
      appState.status = `Diagram saved to ${path}`;
      appState.error = "";
    } catch (e) {
      appState.error = errorText(e);
    }
  }
}

/** The table whose box's centre lies nearest to `at`; null without boxes. */
function nearestBox(pos: Positions, sizes: Map<string, Size>, at: Point): string | null {
  let best: string | null = null;
  let bestDistance = Infinity;
  for (const [name, size] of sizes) {
    const p = pos[name] ?? { x: 0, y: 0 };
    const d = (p.x + size.width / 2 - at.x) ** 2 + (p.y + size.height / 2 - at.y) ** 2;
    if (d < bestDistance) {
      best = name;
      bestDistance = d;
    }
  }
  return best;
}
