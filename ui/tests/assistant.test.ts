// The assistant's pure half: answers cut into blocks, the read test of a
// proposed statement, the conversation as sent and the question's context.
import { describe, expect, it } from "vitest";
import {
  buildAiContext,
  chatHistory,
  isReadOnlySql,
  noKeyMessage,
  parseAnswerBlocks,
  providerShortName,
  type AnswerBlock,
  type ChatMessage,
} from "../src/lib/assistant";
import { newConnectionDefaults } from "../src/lib/shared";
import type { AiSettings } from "../src/generated/bindings";

const text = (body: string, partial = false): AnswerBlock => ({ kind: "text", body, partial });
const sql = (body: string, partial = false): AnswerBlock => ({ kind: "sql", body, partial });

describe("parseAnswerBlocks", () => {
  it.each<[string, string, AnswerBlock[]]>([
    ["prose and a tagged block", "Here\n```sql\nSELECT 1\n```", [text("Here\n"), sql("SELECT 1\n")]],
    ["the same answer before its closing fence", "Here\n```sql\nSELECT 1\n", [text("Here\n"), sql("SELECT 1\n", true)]],
    ["only the opening fence so far", "Here\n```", [text("Here\n"), sql("", true)]],
    ["a language still arriving", "```sq", [text("", true)]],
    ["an untagged block", "```\nSELECT 2\n```", [sql("SELECT 2\n")]],
    ["a python block", "```python\nprint(1)\n```", [text("print(1)\n")]],
    ["a tag in capitals", "```SQL\nSELECT 3\n```", [sql("SELECT 3\n")]],
    [
      "two blocks with prose between and after",
      "A\n```sql\nSELECT 1\n```\nthen\n```sql\nSELECT 2\n```\nend",
      [text("A\n"), sql("SELECT 1\n"), text("\nthen\n"), sql("SELECT 2\n"), text("\nend")],
    ],
    ["a blank block and blank prose are dropped", "```sql\n  \n```\n\n", []],
    [
      "a partial block after a complete one",
      "```sql\nSELECT 1\n```\nAnd ```sql\nDEL",
      [sql("SELECT 1\n"), text("\nAnd "), sql("DEL", true)],
    ],
    ["a block with Windows line ends", "```sql\r\nSELECT 1\r\n```", [sql("SELECT 1\r\n")]],
    ["no fence at all", "Just words.", [text("Just words.")]],
    ["nothing yet", "", []],
  ])("%s", (_name, answer, blocks) => {
    expect(parseAnswerBlocks(answer)).toEqual(blocks);
  });

  it("takes the shortest body, so a fence in the prose after a block starts a new one", () => {
    const blocks = parseAnswerBlocks("```sql\nSELECT 1\n```\n```sql\nSELECT 2\n```");
    expect(blocks.map((b) => b.body)).toEqual(["SELECT 1\n", "SELECT 2\n"]);
  });
});

describe("isReadOnlySql", () => {
  it.each([
    ["SELECT * FROM t", true],
    ["  with x as (select 1) select * from x", true],
    ["SHOW TABLES", true],
    ["describe t", true],
    ["DESC t", true],
    ["EXPLAIN SELECT 1", true],
    ["PRAGMA table_info(t)", true],
    ["-- remove the old rows\nDELETE FROM t", false],
    ["/* a note */ select 1", true],
    ["/* select */ UPDATE t SET a = 1", false],
    ["-- select\n-- more\nINSERT INTO t VALUES (1)", false],
    ["selection_table", false],
    ["DROP TABLE t", false],
    ["", false],
  ])("%j reads: %s", (statement, reads) => {
    expect(isReadOnlySql(statement)).toBe(reads);
  });
});

describe("chatHistory", () => {
  const user = (id: string, body: string): ChatMessage => ({ id, role: "user", text: body, mode: "Generate" });
  const reply = (id: string, body: string, streaming = false): ChatMessage => ({
    id,
    role: "assistant",
    text: body,
    streaming,
    tokens: null,
  });

  it("joins two questions around a failed, empty answer into one user turn", () => {
    const messages = [user("1", "first"), reply("2", ""), user("3", "second"), reply("4", "", true)];
    expect(chatHistory(messages)).toEqual([{ role: "user", text: "first\n\nsecond" }]);
  });

  it("keeps turns in order, skips the streaming answer and blank messages", () => {
    const messages = [user("1", "q1"), reply("2", "a1"), user("3", "  "), user("4", "q2"), reply("5", "part", true)];
    expect(chatHistory(messages)).toEqual([
      { role: "user", text: "q1" },
      { role: "assistant", text: "a1" },
      { role: "user", text: "q2" },
    ]);
  });
});

describe("buildAiContext", () => {
  const conn = { ...newConnectionDefaults(), engine: "MariaDb" as const, read_only: true };
  const schema = { orders: ["id", "total"] };

  it("names the engine, database, table and schema while names may be sent", () => {
    expect(buildAiContext({ active: conn, activeDb: "shop", table: "orders", schema, sendSchema: true })).toEqual({
      engine: "MariaDB",
      database: "shop",
      table: "orders",
      schema,
      read_only: true,
    });
  });

  it("sends no names when schema sharing is off, and stands in ZeradEZA without a connection", () => {
    expect(buildAiContext({ active: null, activeDb: null, table: null, schema, sendSchema: false })).toEqual({
      engine: "ZeradEZA",
      database: "",
      table: "",
      schema: {},
      read_only: false,
    });
  });
});

describe("provider names", () => {
  const settings = (provider: AiSettings["provider"]) => ({ provider }) as AiSettings;

  it.each([
    ["Anthropic", "Anthropic"],
    ["OpenAi", "OpenAI"],
    ["Gemini", "Google Gemini"],
    [null, "Anthropic"],
  ] as const)("%s is called %s for short", (provider, name) => {
    expect(providerShortName(provider)).toBe(name);
  });

  it("the missing-key message names the provider's label, or AI before the settings are in", () => {
    expect(noKeyMessage(settings("Anthropic"))).toBe(
      "No Anthropic — Claude API key set — add one in Settings (⌘,) → AI.",
    );
    expect(noKeyMessage(settings("Gemini"))).toBe("No Google Gemini API key set — add one in Settings (⌘,) → AI.");
    expect(noKeyMessage(null)).toBe("No AI API key set — add one in Settings (⌘,) → AI.");
  });
});
