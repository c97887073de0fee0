import { describe, expect, it } from "vitest";
import { changeEngine, changeTls, followHost } from "../src/lib/connForm";
import { newConnectionDefaults } from "../src/lib/shared";
import type { Engine } from "../src/generated/bindings";

describe("port follows the engine", () => {
  it("moves a default port through every engine", () => {
    const form = newConnectionDefaults();
    const seen: Array<[Engine, number]> = [];
    for (const engine of ["MySql", "ClickHouse", "Sqlite", "MariaDb", "ZeradEza"] as Engine[]) {
      changeEngine(form, engine);
      seen.push([engine, form.port]);
    }
    expect(seen).toEqual([
      ["MySql", 3306],
      ["ClickHouse", 8123],
      ["Sqlite", 0],
      ["MariaDb", 3306],
      ["ZeradEza", 3307],
    ]);
  });

  it("keeps a custom port through every switch", () => {
    const form = { ...newConnectionDefaults(), port: 3310 };
    for (const engine of ["MySql", "ClickHouse", "Sqlite", "ZeradEza"] as Engine[]) {
      changeEngine(form, engine);
      expect(form.port).toBe(3310);
    }
  });

  it("picks 8443 for ClickHouse when TLS is required", () => {
    const form = { ...newConnectionDefaults(), require_tls: true };
    changeEngine(form, "ClickHouse");
    expect(form.port).toBe(8443);
    changeEngine(form, "MySql");
    expect(form.port).toBe(3306);
  });
});

describe("ClickHouse port follows TLS", () => {
  it.each([
    ["ClickHouse", 8123, true, 8443],
    ["ClickHouse", 8443, false, 8123],
    ["ClickHouse", 9000, true, 9000],
    ["ClickHouse", 8443, true, 8443],
    ["MySql", 8123, true, 8123],
  ] as const)("%s port %i with TLS %s → %i", (engine, port, tls, expected) => {
    const form = { ...newConnectionDefaults(), engine: engine as Engine, port };
    changeTls(form, tls);
    expect(form.port).toBe(expected);
    expect(form.require_tls).toBe(tls);
  });
});

describe("Require TLS follows the host", () => {
  it.each([
    ["db.example.com", true],
    ["10.1.2.3", true],
    ["localhost", false],
    ["127.0.0.1", false],
    ["::1", false],
    ["0.0.0.0", false],
    ["", false],
  ])("%j → %s", (host, tls) => {
    const form = { ...newConnectionDefaults(), host, require_tls: !tls };
    followHost(form);
    expect(form.require_tls).toBe(tls);
  });

  it("leaves SQLite alone", () => {
    const form = { ...newConnectionDefaults(), engine: "Sqlite" as Engine, host: "remote.example.com", port: 0 };
    followHost(form);
    expect(form.require_tls).toBe(false);
  });

  it("moves a ClickHouse port with the TLS it sets", () => {
    const form = { ...newConnectionDefaults(), engine: "ClickHouse" as Engine, port: 8123, host: "ch.example.com" };
    followHost(form);
    expect(form).toMatchObject({ require_tls: true, port: 8443 });
    form.host = "localhost";
    followHost(form);
    expect(form).toMatchObject({ require_tls: false, port: 8123 });
  });
});
