import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { COMMANDS } from '../../src/bridge/types';

// The host's command table is C++ (src/commands/command_table.cpp); the pages
// declare the same commands in COMMANDS. This reads the table as text and
// holds the two together: the same names, and for each the same argument keys
// with the same checks. Anything in the table this reader does not
// understand fails the test rather than being skipped.

type Contract = Record<string, Record<string, string>>;

const TABLE = new URL('../../../src/commands/command_table.cpp', import.meta.url);

// The source without comments; string and character literals kept whole.
function withoutComments(source: string): string {
  let out = '';
  for (let i = 0; i < source.length; ) {
    if (literalAt(source, i)) {
      const end = literalEnd(source, i);
      out += source.slice(i, end);
      i = end;
    } else if (source.startsWith('//', i)) {
      const end = source.indexOf('\n', i);
      i = end < 0 ? source.length : end;
    } else if (source.startsWith('/*', i)) {
      const end = source.indexOf('*/', i + 2);
      if (end < 0) throw new Error('unclosed comment');
      out += ' ';
      i = end + 2;
    } else {
      out += source[i];
      i++;
    }
  }
  return out;
}

// Whether a string or character literal starts at `at` (a quote that is
// not a digit separator, as in 1'000).
function literalAt(text: string, at: number): boolean {
  if (text[at] === '"') return true;
  if (text[at] !== "'") return false;
  const token = /[\w'.]*$/.exec(text.slice(Math.max(0, at - 64), at))![0];
  return !/^\d/.test(token);
}

// Where the literal starting at `at` ends (one past its closing quote).
function literalEnd(text: string, at: number): number {
  const quote = text[at];
  const raw = quote === '"' && /(?:^|[^\w])(?:u8|[uUL])?R$/.test(text.slice(Math.max(0, at - 4), at));
  if (raw) {
    const open = text.indexOf('(', at);
    const close = text.indexOf(`)${text.slice(at + 1, open)}"`, open);
    if (open < 0 || close < 0) throw new Error(`unclosed raw string at ${text.slice(at, at + 40)}`);
    return close + open - at + 1;
  }
  for (let i = at + 1; i < text.length; i++) {
    if (text[i] === '\\') i++;
    else if (text[i] === quote) return i + 1;
    else if (text[i] === '\n') break;
  }
  throw new Error(`unclosed literal at ${text.slice(at, at + 40)}`);
}

const OPEN = '({[';
const CLOSE = ')}]';

// The parts of `text` separated by commas outside brackets and literals.
function topLevelItems(text: string): string[] {
  const items: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (literalAt(text, i)) i = literalEnd(text, i) - 1;
    else if (OPEN.includes(c)) depth++;
    else if (CLOSE.includes(c)) depth--;
    else if (c === ',' && depth === 0) {
      items.push(text.slice(start, i).trim());
      start = i + 1;
    }
    if (depth < 0) throw new Error(`unbalanced brackets in ${text.slice(0, 60)}`);
  }
  if (depth !== 0) throw new Error(`unbalanced brackets in ${text.slice(0, 60)}`);
  const last = text.slice(start).trim();
  if (last !== '') items.push(last);
  return items;
}

// The inside of a braced initializer, `{ ... }` as a whole item.
function braced(item: string): string {
  if (!item.startsWith('{') || !item.endsWith('}')) throw new Error(`expected a braced list: ${item}`);
  return item.slice(1, -1);
}

// The initializer list of `entries[] = { ... };`.
function entryList(code: string): string {
  const at = code.search(/\bentries\s*\[\s*\]\s*=\s*\{/);
  if (at < 0) throw new Error('no entries[] table');
  const open = code.indexOf('{', at);
  let depth = 0;
  for (let i = open; i < code.length; i++) {
    const c = code[i];
    if (literalAt(code, i)) i = literalEnd(code, i) - 1;
    else if (c === '{') depth++;
    else if (c === '}' && --depth === 0) return code.slice(open + 1, i);
  }
  throw new Error('entries[] never closes');
}

function readHostTable(source: string): Contract {
  const code = withoutComments(source);
  const ONE_ARG = /^(?:ArgSpec\s*)?\{\s*"(\w+)"\s*,\s*ArgType::(\w+)\s*\}$/;
  // Arguments given a name of their own (`constexpr ArgSpec flag{...}`).
  const named = new Map<string, [string, string]>();
  for (const m of code.matchAll(/constexpr\s+ArgSpec\s+(\w+)\s*=?\s*(\{[^{}]*\})\s*;/g)) {
    const arg = ONE_ARG.exec(m[2]);
    if (!arg) throw new Error(`unreadable argument ${m[0]}`);
    named.set(m[1], [arg[1], arg[2]]);
  }
  const argument = (item: string): [string, string] => {
    const arg = ONE_ARG.exec(item);
    if (arg) return [arg[1], arg[2]];
    const known = named.get(item);
    if (!known) throw new Error(`unreadable argument ${item}`);
    return known;
  };

  const table: Contract = {};
  for (const entry of topLevelItems(entryList(code))) {
    // Fields in order (name, args, ...) or designated (.name = ..., .args = ...).
    const fields = new Map<string, string>();
    topLevelItems(braced(entry)).forEach((item, i) => {
      const designated = /^\.(\w+)\s*=\s*([\s\S]*)$/.exec(item);
      if (designated) fields.set(designated[1], designated[2].trim());
      else fields.set(['name', 'args'][i] ?? `#${i}`, item);
    });
    const name = /^"(\w+)"$/.exec(fields.get('name') ?? '')?.[1];
    if (!name) throw new Error(`an entry without a readable name: ${entry.slice(0, 80)}`);
    if (name in table) throw new Error(`${name} is listed twice`);
    const args = topLevelItems(braced(fields.get('args') ?? '{}')).map(argument);
    table[name] = Object.fromEntries(args);
  }
  return table;
}

describe('the command contract', () => {
  it('the pages declare exactly the host table: every name, argument key and argument check', () => {
    const host = readHostTable(readFileSync(TABLE, 'utf8'));
    const page: Contract = Object.fromEntries(
      Object.entries(COMMANDS).map(([name, command]) => [
        name,
        Object.fromEntries(Object.entries(command.args).map(([key, arg]) => [key, arg.type])),
      ]),
    );
    expect(host).toEqual(page);
  });
});
