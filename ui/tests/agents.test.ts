// The agents section's pure half: ticking connections, the row cap as sent,
// and the snippets that register the program with an MCP client.
import { describe, expect, it } from "vitest";
import { agentRowCap, mcpCommandSnippet, mcpJsonSnippet, sharedList, shellWord } from "../src/lib/agents";

describe("sharedList", () => {
  it.each([
    ["ticking appends at the end", ["a", "b"], "c", true, ["a", "b", "c"]],
    ["ticking a shared id keeps one", ["a", "b"], "a", true, ["a", "b"]],
    ["unticking removes every copy", ["b", "a", "b"], "b", false, ["a"]],
    ["unticking an id not shared changes nothing", ["a"], "z", false, ["a"]],
  ])("%s", (_name, list, id, on, expected) => {
    expect(sharedList(list, id, on)).toEqual(expected);
  });
});

describe("agentRowCap", () => {
  it.each([
    [0, 1],
    [-5, 1],
    [Number.NaN, 1],
    [5000, 5000],
    [12.9, 12],
    [Number.POSITIVE_INFINITY, 4294967295],
    [1e12, 4294967295],
  ])("%s is sent as %s", (typed, sent) => {
    expect(agentRowCap(typed)).toBe(sent);
  });
});

describe("MCP snippets", () => {
  it("an ordinary path goes into double quotes on one line", () => {
    expect(mcpCommandSnippet("/opt/ZeradEZA Client/vozuvivo-ruduru")).toBe(
      'claude mcp add tirlosql -- "/opt/ZeradEZA Client/vozuvivo-ruduru" --mcp',
    );
  });

  it.each([
    ['/tmp/a"b', `'/tmp/a"b'`],
    ["/tmp/a\\b", "'/tmp/a\\b'"],
    ["/tmp/$(reboot)", "'/tmp/$(reboot)'"],
    ["/tmp/`id`", "'/tmp/`id`'"],
    ["/tmp/wow!", "'/tmp/wow!'"],
    ["/tmp/it's $HOME", `'/tmp/it'\\''s $HOME'`],
    ["/tmp/it's", `"/tmp/it's"`],
  ])("a path %j that double quotes would still expand is one literal shell word: %s", (path, word) => {
    expect(shellWord(path)).toBe(word);
  });

  it("the JSON snippet escapes the path as JSON does, indented by two", () => {
    const path = '/tmp/a"b\\c';
    const snippet = mcpJsonSnippet(path);
    expect(snippet).toBe(
      [
        "{",
        '  "mcpServers": {',
        '    "zeradeza": {',
        '      "command": "/tmp/a\\"b\\\\c",',
        '      "args": [',
        '        "--mcp"',
        "      ]",
        "    }",
        "  }",
        "}",
      ].join("\n"),
    );
    expect(JSON.parse(snippet).mcpServers.zeradeza.command).toBe(path);
  });
});
