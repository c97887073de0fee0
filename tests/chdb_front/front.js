// A loopback HTTP front over the ClickHouse engine that the npm package chdb
// ships (libchdb.so, the engine of ClickHouse 26.7 in process), answering the
// ClickHouse HTTP interface as the program uses it, so that the program's
// statements can be run against today's ClickHouse as well as the older
// Debian server the other tests use.
//
// What it answers: POST / with the SQL as the body; the URL parameters
// default_format, database, query_id (echoed in X-ClickHouse-Query-Id only),
// max_result_rows with result_overflow_mode, max_execution_time, readonly and
// output_format_json_quote_denormals; the X-ClickHouse-User and
// X-ClickHouse-Key headers, checked against one account; GET /ping. A failed
// statement answers a status of 400 or above with the engine's own
// "Code: N. DB::Exception: ..." text as the body, as the server does.
//
// What it does not reproduce:
// - accounts and profiles: one user and password, with every right; a
//   profile's settings, quotas and grants are not there, and neither are
//   settings an account may not change;
// - concurrency: requests run one at a time, in arrival order, so a KILL
//   QUERY waits behind the request it would stop and finds nothing, and
//   query ids are not given to the engine;
// - exact status codes: the status comes from the exception's code by a
//   short table (syntax and type refusals 400, unknown names 404, failed
//   logins 401, refused access 403, anything else 500), close to what
//   servers answer but not taken from one;
// - multi-statement refusal: the engine runs "a; b" where a server refuses it;
// - sessions, compression, HTTP keep-alive niceties, progress headers,
//   exceptions written into the body after a 200 has begun, and the server's
//   own system tables of processes, users and clusters.
//
// Settings the request names are set on the engine's one session before the
// statement and set back after it; readonly, which a session cannot take
// back once set, is given by opening the engine again with it.
//
//   node front.js --port N --data DIR [--user U --password P] [--pid-file F]
'use strict';

const http = require('http');
const fs = require('fs');
const path = require('path');
const chdb = require('chdb');

function option(name, fallback) {
    const at = process.argv.indexOf('--' + name);
    return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}

const PORT = Number(option('port', '0'));
const DATA = path.resolve(option('data', path.join(require('os').tmpdir(), 'zc-chdb-data')));
const USER = option('user', 'default');
const PASSWORD = option('password', '');
const PID_FILE = option('pid-file', '');

// The settings a request may name, each with the value it is set back to.
const SETTINGS = {
    max_result_rows: '0',
    result_overflow_mode: "'throw'",
    max_execution_time: '0',
    output_format_json_quote_denormals: '0',
};

const STATUS_BY_CODE = new Map([
    // Syntax, a value that does not parse, a column or argument refused.
    ...[6, 27, 36, 38, 41, 44, 62, 72, 117].map((code) => [code, 400]),
    // Unknown names: function, identifier, type, table, database, setting.
    ...[16, 46, 47, 50, 60, 81, 115].map((code) => [code, 404]),
    // A failed login.
    ...[192, 193, 194, 516].map((code) => [code, 401]),
    [497, 403],
]);

const CONTENT_TYPES = [
    [/^JSON/, 'application/json; charset=UTF-8'],
    [/^(TabSeparated|TSV)/, 'text/tab-separated-values; charset=UTF-8'],
    [/^CSV/, 'text/csv; charset=UTF-8'],
];

let session = null;
let sessionReadonly = null;
let version = '';

function openSession(readonly) {
    if (session && sessionReadonly === readonly) return;
    if (session) session.close();
    session = new chdb.Session(DATA, readonly === '0' ? {} : { connectionArgs: ['--readonly=' + readonly] });
    sessionReadonly = readonly;
}

function exceptionCode(message) {
    const match = /^Code: (\d+)\./.exec(message);
    return match ? Number(match[1]) : 0;
}

function failure(status, code, message) {
    const text = message.startsWith('Code: ') ? message : `Code: ${code}. DB::Exception: ${message}`;
    return { status, headers: { 'X-ClickHouse-Exception-Code': String(code) }, body: `${text} (version ${version})\n` };
}

function engineFailure(error) {
    const message = String(error && error.message ? error.message : error);
    const code = exceptionCode(message);
    return failure(STATUS_BY_CODE.get(code) || 500, code, message);
}

function quoteIdent(name) {
    return '`' + name.replace(/\\/g, '\\\\').replace(/`/g, '\\`') + '`';
}

function settingValue(name, value) {
    if (name === 'result_overflow_mode') return value === 'break' ? "'break'" : "'throw'";
    return /^\d+$/.test(value) ? value : null;
}

async function run(sql, format) {
    return session.queryAsync(sql, { format });
}

// One request, start to end, on the engine's one session.
async function answer(params, headers, body) {
    const user = headers['x-clickhouse-user'] || 'default';
    const key = headers['x-clickhouse-key'] || '';
    if (user !== USER || key !== PASSWORD)
        return failure(
            401,
            516,
            `${user}: Authentication failed: password is incorrect, or there is no user with such name. (AUTHENTICATION_FAILED)`,
        );
    const readonly = params.get('readonly') || '0';
    if (!/^[012]$/.test(readonly)) return failure(400, 69, `Invalid value for setting readonly. (BAD_ARGUMENTS)`);
    openSession(readonly);

    const sets = [];
    for (const [name, reset] of Object.entries(SETTINGS)) {
        const given = params.get(name);
        const value = given === null ? reset : settingValue(name, given);
        if (value === null) return failure(400, 72, `Cannot parse the value of setting ${name}. (CANNOT_PARSE_NUMBER)`);
        sets.push(`${name} = ${value}`);
    }
    const database = params.get('database') || 'default';
    const format = params.get('default_format') || 'TabSeparated';
    try {
        await run('SET ' + sets.join(', '), 'TabSeparated');
        await run('USE ' + quoteIdent(database), 'TabSeparated');
        const result = await run(body, format);
        const contentType = (CONTENT_TYPES.find(([pattern]) => pattern.test(format)) || [null, 'text/plain; charset=UTF-8'])[1];
        return {
            status: 200,
            headers: { 'Content-Type': contentType, 'X-ClickHouse-Format': format },
            body: Buffer.from(result.bytes()),
        };
    } catch (error) {
        return engineFailure(error);
    }
}

// Requests run one at a time: settings and the current database are the
// session's, shared by every statement.
let queue = Promise.resolve();

function serve(request, response) {
    const url = new URL(request.url, 'http://localhost');
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => {
        if (request.method === 'GET' && url.pathname === '/ping') {
            response.writeHead(200, { 'Content-Type': 'text/plain; charset=UTF-8' });
            response.end('Ok.\n');
            return;
        }
        if (request.method !== 'POST' || url.pathname !== '/') {
            const refused = failure(400, 0, 'Only POST / is answered by this front.');
            response.writeHead(refused.status, refused.headers);
            response.end(refused.body);
            return;
        }
        const body = Buffer.concat(chunks).toString('utf8');
        const headers = request.headers;
        queue = queue.then(async () => {
            const result = await answer(url.searchParams, headers, body).catch(engineFailure);
            const queryId = url.searchParams.get('query_id');
            const out = { ...result.headers };
            if (queryId !== null) out['X-ClickHouse-Query-Id'] = queryId;
            if (!out['Content-Type']) out['Content-Type'] = 'text/plain; charset=UTF-8';
            response.writeHead(result.status, out);
            response.end(result.body);
        });
    });
}

async function main() {
    fs.mkdirSync(DATA, { recursive: true });
    openSession('0');
    version = (await run('SELECT version()', 'TabSeparated')).text().trim();
    const server = http.createServer(serve);
    server.listen(PORT, '127.0.0.1', () => {
        if (PID_FILE) fs.writeFileSync(PID_FILE, String(process.pid));
        process.stdout.write(`chdb front: ClickHouse ${version} on 127.0.0.1:${server.address().port}\n`);
    });
    const stop = () => {
        server.close();
        if (session) session.close();
        process.exit(0);
    };
    process.on('SIGTERM', stop);
    process.on('SIGINT', stop);
}

main().catch((error) => {
    process.stderr.write(`chdb front: ${error && error.stack ? error.stack : error}\n`);
    process.exit(1);
});
