// Every field a dialog draws has a name a screen reader reads: an
// aria-label, a label around it or pointing at it; a placeholder alone is
// not a name. Screens are rendered on the server side of the component
// framework, in the states that show the most fields.
import { describe, expect, it } from "vitest";
import { render } from "svelte/server";
import type { Component } from "svelte";
import { newConnectionDefaults } from "../src/lib/shared";
import CommandPalette from "../src/components/window/CommandPalette.svelte";
import HistoryPanel from "../src/components/query/HistoryPanel.svelte";
import ConnectionDialog from "../src/components/dialogs/ConnectionDialog.svelte";
import SettingsDialog from "../src/components/settings/SettingsDialog.svelte";
import NewDatabaseDialog from "../src/components/dialogs/NewDatabaseDialog.svelte";
import BackupDialog from "../src/components/dialogs/BackupDialog.svelte";
import SaveQueryDialog from "../src/components/query/SaveQueryDialog.svelte";
import ServerDialog from "../src/components/server/ServerDialog.svelte";
import ProcessList from "../src/components/server/ProcessList.svelte";
import UserAdmin from "../src/components/server/UserAdmin.svelte";
import TableDesigner from "../src/components/table/TableDesigner.svelte";

/** The opening tags of the fields in `html` that have no accessible name. */
function unnamedFields(html: string): string[] {
  const labelled = new Set([...html.matchAll(/<label\b[^>]*\bfor="([^"]+)"/g)].map((m) => m[1]));
  const unnamed: string[] = [];
  for (const m of html.matchAll(/<(input|select|textarea)\b[^>]*>/g)) {
    const tag = m[0];
    if (/\btype="hidden"/.test(tag) || /\shidden(=""|\s|>)/.test(tag)) continue;
    if (/\baria-label="[^"\s][^"]*"/.test(tag) || /\baria-labelledby="/.test(tag)) continue;
    const id = tag.match(/\bid="([^"]+)"/)?.[1];
    if (id && labelled.has(id)) continue;
    const before = html.slice(0, m.index);
    const open = before.lastIndexOf("<label");
    if (open > before.lastIndexOf("</label>")) {
      const close = html.indexOf("</label>", m.index);
      const text = html
        .slice(open, close)
        .replace(/<[^>]*>/g, "")
        .replace(/<!--.*?-->/g, "")
        .trim();
      if (text !== "") continue;
    }
    unnamed.push(tag);
  }
  return unnamed;
}

describe("the name finder", () => {
  it.each([
    ['<input placeholder="Name" />', 1],
    ['<input aria-label="Name" />', 0],
    ['<label for="n">Name</label><input id="n" />', 0],
    ["<label>Name <input /></label>", 0],
    ["<label><input /></label>", 1],
    ['<label for="other">Name</label><input id="n" />', 1],
    ['<input type="file" hidden />', 0],
    ['<select aria-label=""></select>', 1],
  ])("%s has %i unnamed field(s)", (html, count) => {
    expect(unnamedFields(html)).toHaveLength(count);
  });
});

const connection = { ...newConnectionDefaults(), host: "db.example.com", ssh_enabled: true };
const column = { name: "id", type: "INT", nullable: false, default: null, key: "PRI", extra: "" };

type Screen = Component<Record<string, unknown>>;
const screens: [string, unknown, Record<string, unknown>][] = [
  ["palette", CommandPalette, {}],
  ["history", HistoryPanel, {}],
  ["connection", ConnectionDialog, { record: { kind: "connection", entry: connection, test: null } }],
  ["settings", SettingsDialog, { record: { kind: "settings", page: "general" } }],
  ["new database", NewDatabaseDialog, { record: { kind: "dbPrompt", name: "" } }],
  ["backup", BackupDialog, { record: { kind: "backupPrompt", path: "" } }],
  ["save query", SaveQueryDialog, { record: { kind: "savePrompt", name: "", folder: "" } }],
  ["server", ServerDialog, { record: { kind: "server", vars: { variables: [], status: [] } } }],
  ["process list", ProcessList, { record: { kind: "process", list: null, error: "" } }],
  [
    "users",
    UserAdmin,
    {
      record: {
        kind: "users",
        accounts: [{ user: "app", host: "%", role: "reader" }],
        newUser: { user: "", host: "%", password: "", role: "reader" },
      },
    },
  ],
  [
    "designer",
    TableDesigner,
    {
      record: {
        kind: "designer",
        database: "shop",
        table: "t",
        renameTable: "t",
        original: [column],
        columns: [{ ...column, origName: "id", dropped: false }],
        busy: false,
        error: "",
      },
    },
  ],
];

describe("dialog fields", () => {
  it.each(screens)("every field of the %s screen has a name", (_, screen, props) => {
    const { body } = render(screen as Screen, { props });
    expect(body).toMatch(/<(input|select|textarea)\b/);
    expect(unnamedFields(body)).toEqual([]);
  });
});
