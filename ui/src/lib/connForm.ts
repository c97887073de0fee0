// How the connection form's fields follow each other: the port follows the
// engine and, on ClickHouse, TLS; Require TLS follows the host until the user
// sets it by hand.
import { isLocalHost, portForEngine, portForTls } from "./shared";
import type { ConnConfig, Engine } from "../generated/bindings";

type Form = Pick<ConnConfig, "engine" | "port" | "host" | "require_tls">;

export function changeEngine(form: Form, engine: Engine): void {
  form.port = portForEngine(form.port, engine, form.require_tls);
  form.engine = engine;
}

export function changeTls(form: Form, requireTls: boolean): void {
  form.require_tls = requireTls;
  form.port = portForTls(form.port, form.engine, requireTls);
}

/** Ticks Require TLS for a remote host and clears it for a local one. */
export function followHost(form: Form): void {
  if (form.engine === "Sqlite") return;
  const wanted = !isLocalHost(form.host);
  if (form.require_tls !== wanted) changeTls(form, wanted);
}
