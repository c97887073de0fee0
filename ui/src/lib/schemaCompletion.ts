// Completion of the active database's table and column names in the SQL
// editor. It offers what the SQL language package's own schema completion
// offers (tables at the top level, a table's columns after "table." or
// after an alias of it, quoted names inside backticks), but builds its lists
// in time proportional to the map: the package's builder compares every new
// table with every one before it, which takes a large part of a second for
// a database of thousands of tables. The table list is built off the
// keystroke path, in slices as soon as the map arrives, and each table's
// columns the first time they are asked for.
import type { Completion, CompletionContext, CompletionResult, CompletionSource } from "@codemirror/autocomplete";
import { syntaxTree } from "@codemirror/language";
import type { SyntaxNode } from "@lezer/common";
import type { Text } from "@codemirror/state";

const QUOTE = "`";
const PLAIN_NAME = /^[a-z_][a-z_\d]*$/;
const Span = /^\w*$/;
const QuotedSpan = /^[`'"[]?\w*[`'"\]]?$/;

/** A name as a completion: names that need quoting are inserted in backticks. */
function nameCompletion(label: string, type: string): Completion {
  return PLAIN_NAME.test(label) ? { label, type } : { label, type, apply: QUOTE + label + QUOTE };
}

/** The completion lists of one column map. */
export class SchemaIndex {
  private readonly map: Readonly<Record<string, readonly string[]>>;
  private names: string[] | null = null;
  private readonly tableList: Completion[] = [];
  private built = 0;
  private readonly columnLists = new Map<string, Completion[]>();

  constructor(map: Readonly<Record<string, readonly string[]>>) {
    this.map = map;
  }

  /**
   * Builds more of the table list, for about `budgetMs` milliseconds of
   * `clock`; true once the list is whole. A map of thousands of tables is
   * so built in slices between which the page stays live.
   */
  buildSome(budgetMs: number, clock: () => number = () => performance.now()): boolean {
    const names = (this.names ??= Object.keys(this.map));
    const until = clock() + budgetMs;
    while (this.built < names.length) {
      const end = Math.min(names.length, this.built + 256);
      for (; this.built < end; this.built++) {
        const name = names[this.built];
        if (name !== "") this.tableList.push(nameCompletion(name, "type"));
      }
      if (clock() >= until) break;
    }
    return this.built === names.length;
  }

  /** The table names, in the map's order. */
  tables(): Completion[] {
    while (!this.buildSome(Infinity));
    return this.tableList;
  }

  hasTable(name: string): boolean {
    return name !== "" && Object.prototype.hasOwnProperty.call(this.map, name);
  }

  /** A table's column names, without repeats, in the map's order. */
  columns(table: string): Completion[] {
    let list = this.columnLists.get(table);
    if (!list) {
      const seen = new Set<string>();
      list = [];
      for (const column of this.map[table] ?? []) {
        if (seen.has(column)) continue;
        seen.add(column);
        list.push(nameCompletion(column, "property"));
      }
      this.columnLists.set(table, list);
    }
    return list;
  }
}

function tokenBefore(node: SyntaxNode): SyntaxNode {
  const cursor = node.cursor().moveTo(node.from, -1);
  while (/Comment/.test(cursor.name)) cursor.moveTo(cursor.from, -1);
  return cursor.node;
}

function idName(doc: Text, node: SyntaxNode): string {
  const text = doc.sliceString(node.from, node.to);
  const quoted = /^([`'"[])(.*)([`'"\]])$/.exec(text);
  return quoted ? quoted[2] : text;
}

const plainId = (node: SyntaxNode | null): node is SyntaxNode =>
  node !== null && (node.name === "Identifier" || node.name === "QuotedIdentifier");

function pathFor(doc: Text, id: SyntaxNode): string[] {
  if (id.name !== "CompositeIdentifier") return [idName(doc, id)];
  const path: string[] = [];
  for (let ch = id.firstChild; ch; ch = ch.nextSibling) if (plainId(ch)) path.push(idName(doc, ch));
  return path;
}

/** The names before a run of "name." in front of the cursor. */
function parentsFor(doc: Text, node: SyntaxNode | null): string[] {
  const path: string[] = [];
  for (;;) {
    if (!node || node.name !== ".") return path;
    const name = tokenBefore(node);
    if (!plainId(name)) return path;
    path.unshift(idName(doc, name));
    node = tokenBefore(name);
  }
}

const END_OF_FROM = new Set(
  "where group having order union intersect except all distinct limit offset fetch for".split(" "),
);

/** The aliases the statement around `at` gives its tables in its FROM part. */
function aliasesAt(doc: Text, at: SyntaxNode): Record<string, string[]> | null {
  let statement: SyntaxNode | null = null;
  for (let parent: SyntaxNode | null = at; !statement; parent = parent.parent) {
    if (!parent) return null;
    if (parent.name === "Statement") statement = parent;
  }
  let aliases: Record<string, string[]> | null = null;
  let sawFrom = false;
  let prevId: SyntaxNode | null = null;
  for (let scan = statement.firstChild; scan; scan = scan.nextSibling) {
    const kw = scan.name === "Keyword" ? doc.sliceString(scan.from, scan.to).toLowerCase() : null;
    let alias: string | null = null;
    if (!sawFrom) sawFrom = kw === "from";
    else if (kw === "as" && prevId && plainId(scan.nextSibling)) alias = idName(doc, scan.nextSibling);
    else if (kw && END_OF_FROM.has(kw)) break;
    else if (prevId && plainId(scan)) alias = idName(doc, scan);
    if (alias && prevId) (aliases ??= Object.create(null) as Record<string, string[]>)[alias] = pathFor(doc, prevId);
    prevId = /Identifier$/.test(scan.name) ? scan : null;
  }
  return aliases;
}

/**
 * The completion source over whatever index `current` returns at the time
 * of asking; null while there is none.
 */
export function schemaCompletionSource(current: () => SchemaIndex | null): CompletionSource {
  return (context: CompletionContext): CompletionResult | null => {
    const index = current();
    if (!index) return null;
    const { state, pos } = context;
    const node = syntaxTree(state).resolveInner(pos, -1);
    const aliases = aliasesAt(state.doc, node);
    let from = pos;
    let quoted: string | null = null;
    let parents: string[];
    if (node.name === "Identifier" || node.name === "QuotedIdentifier" || node.name === "Keyword") {
      from = node.from;
      quoted = node.name === "QuotedIdentifier" ? state.doc.sliceString(node.from, node.from + 1) : null;
      parents = parentsFor(state.doc, tokenBefore(node));
    } else if (node.name === ".") {
      parents = parentsFor(state.doc, node);
    } else {
      if (!context.explicit) return null;
      parents = [];
    }
    if (aliases && parents.length === 1) parents = aliases[parents[0]] ?? parents;

    let options: Completion[];
    if (parents.length === 0) {
      options = index.tables();
      if (aliases) options = options.concat(Object.keys(aliases).map((label) => ({ label, type: "constant" })));
    } else if (parents.length === 1 && index.hasTable(parents[0])) {
      options = index.columns(parents[0]);
    } else {
      return null;
    }
    if (!quoted) return { from, options, validFor: Span };
    const open = quoted;
    const close = open === "[" ? "]" : open;
    const quoteAfter = state.sliceDoc(pos, pos + 1) === close;
    return {
      from,
      to: quoteAfter ? pos + 1 : undefined,
      options: options.map((c) => ({
        ...c,
        label: c.label[0] === open ? c.label : open + c.label + close,
        apply: undefined,
      })),
      validFor: QuotedSpan,
    };
  };
}
