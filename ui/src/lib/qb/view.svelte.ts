// One query-builder tab's view: the database's tables, columns and foreign
// keys, the boxes on the canvas with their joins, the WHERE text and the
// statement they make. Built afresh each time the tab is shown, so the
// builder starts empty again; it never runs SQL itself.
import { api, type Engine, type FkEdge } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { appState, type QbTab } from "../state.svelte";
import { selectorActions } from "../actions/selectors";
import { tabActions } from "../actions/tabs";
import { copyText } from "../clipboard";
import { addTable, generateSql, removeTable, type QbJoin, type QbNode } from "./builder";

type Point = { x: number; y: number };
type Drag = { alias: string; from: Point; start: Point };

export class QbView {
  readonly tab: QbTab;

  tables = $state.raw<string[]>([]);
  schema = $state.raw<Record<string, string[]>>({});
  edges = $state.raw<FkEdge[]>([]);
  nodes = $state<QbNode[]>([]);
  joins = $state<QbJoin[]>([]);
  where = $state("");
  loading = $state(true);
  /** The connection's engine, which decides how the statement quotes names. */
  engine = $state<Engine | undefined>();

  sql = $derived(generateSql({ nodes: this.nodes, joins: this.joins }, this.where, this.engine));

  private drag: Drag | null = null;

  constructor(tab: QbTab) {
    this.tab = tab;
  }

  /** Reads the tables, columns and foreign keys of the tab's database at once. */
  async load(): Promise<void> {
    const conn = selectorActions.active();
    if (!conn) {
      this.loading = false;
      return;
    }
    this.engine = conn.engine;
    try {
      const [objects, schema, edges] = await Promise.all([
        api.list_objects(conn.id, this.tab.db),
        api.schema_map(conn.id, this.tab.db),
        api.foreign_keys(conn.id, this.tab.db),
      ]);
      this.tables = objects.filter((o) => o.kind === "table").map((o) => o.name);
      this.schema = schema;
      this.edges = edges;
    } catch (e) {
      appState.error = errorText(e);
    } finally {
      this.loading = false;
    }
  }

  add(table: string): void {
    const next = addTable({ nodes: this.nodes, joins: this.joins }, table, this.schema, this.edges);
    this.nodes = next.nodes;
    this.joins = next.joins;
  }

  remove(table: string): void {
    const next = removeTable({ nodes: this.nodes, joins: this.joins }, table);
    this.nodes = next.nodes;
    this.joins = next.joins;
  }

  node(alias: string): QbNode | undefined {
    return this.nodes.find((n) => n.alias === alias);
  }

  async copySql(): Promise<void> {
    await copyText(this.sql);
    appState.status = "SQL copied";
  }

  openInQuery(): void {
    tabActions.newQuery(this.sql, "Query");
  }

  /** The pointer went down on a box's head, at `at` in canvas pixels. */
  press(alias: string, at: Point): void {
    const n = this.node(alias);
    if (n) this.drag = { alias, from: at, start: { x: n.x, y: n.y } };
  }

  move(at: Point): void {
    const d = this.drag;
    if (!d) return;
    const n = this.node(d.alias);
    if (!n) return;
    n.x = d.start.x + at.x - d.from.x;
    n.y = d.start.y + at.y - d.from.y;
  }

  /** Pointer released or gone from the canvas. */
  release(): void {
    this.drag = null;
  }
}
