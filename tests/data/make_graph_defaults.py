#!/usr/bin/env python3
"""Writes graph_defaults.txt, the expected default of every graph of the four
graph set kinds, generated from the default tables.

Usage: make_graph_defaults.py TABLES.md > graph_defaults.txt

TABLES.md is the text that holds the default tables: the particle emitter and
ribbon emitter tables (columns index, type, graph, default node(s), range kind,
when filled after loading) and the graph type table (columns id, name, effect
set, particle emitter set, ribbon emitter set, transform set, range kind),
from which the effect and transform set rows are made with the rules that go
with them:
  effect set: every graph (0, 1) with range kind 0, except set indexes 7, 8
  and 9, which have range kind 2; the same when filled after loading;
  transform set: indexes 0 to 2 (0, 0) with range kind 3, indexes 3 to 5
  (0, 0) with range kind 7; the same when filled after loading.

Output, one graph a line, fields separated by blanks:
  set index type name new_nodes new_kind fill_nodes fill_kind
set is effect, emitter, ribbon or transform; nodes are x,value pairs joined
by ';', a pair followed by ',curve' is a curve node.
"""
import re
import sys


def rows_after(lines, header_start):
    """The body rows of the first markdown table whose header starts so."""
    for i, line in enumerate(lines):
        if line.startswith(header_start):
            rows = []
            for body in lines[i + 2:]:
                if not body.startswith('|'):
                    break
                rows.append([c.strip() for c in body.strip().strip('|').split('|')])
            yield rows


def nodes_of(text):
    """'(0, 0), (1, 1) curve' -> '0,0;1,1,curve'."""
    out = []
    for m in re.finditer(r'\(([-0-9.]+),\s*([-0-9.]+)\)(\s*curve)?', text):
        out.append(m.group(1) + ',' + m.group(2) + (',curve' if m.group(3) else ''))
    if not out:
        raise ValueError('no nodes in ' + text)
    return ';'.join(out)


# New-graph defaults that the library keeps inside their range kind where the
# tables give a value beyond it: (set, graph name) -> nodes. A default above
# its kind's limit would be cut to the limit by the next load.
NEW_NODES_IN_RANGE = {
    ('emitter', 'overtime_velocity_turbulance'): '0,20',  # kind 19 ends at 20
}


def emitter_rows(set_name, rows):
    out = []
    for r in rows:
        index, gtype, name, nodes, kind, fill = r
        name = name.strip('"')
        new_nodes = NEW_NODES_IN_RANGE.get((set_name, name)) or nodes_of(nodes)
        if fill == 'same':
            fill_nodes, fill_kind = new_nodes, kind
        else:
            fill_nodes = nodes_of(fill)
            fill_kind = re.search(r'kind\s+(\d+)', fill).group(1)
        out.append((set_name, int(index), int(gtype), name, new_nodes, int(kind), fill_nodes, int(fill_kind)))
    return out


def main():
    lines = open(sys.argv[1], encoding='utf-8').read().splitlines()
    tables = list(rows_after(lines, '| index | type | graph | default node(s) | range kind |'))
    if len(tables) != 2:
        sys.exit('expected the particle emitter and ribbon emitter default tables')
    emitter, ribbon = tables
    types = next(rows_after(lines, '| id | name | effect set | particle emitter set |'))

    out = []
    for r in types:
        gtype, name, effect_index = int(r[0]), r[1].strip('"'), r[2]
        if effect_index != '-':
            i = int(effect_index)
            kind = 2 if i in (7, 8, 9) else 0
            out.append(('effect', i, gtype, name, '0,1', kind, '0,1', kind))
    out += emitter_rows('emitter', emitter)
    out += emitter_rows('ribbon', ribbon)
    for r in types:
        gtype, name, transform_index = int(r[0]), r[1].strip('"'), r[5]
        if transform_index != '-':
            i = int(transform_index)
            kind = 3 if i <= 2 else 7
            out.append(('transform', i, gtype, name, '0,0', kind, '0,0', kind))

    counts = {}
    for row in out:
        counts[row[0]] = counts.get(row[0], 0) + 1
    if counts != {'effect': 17, 'emitter': 60, 'ribbon': 34, 'transform': 6}:
        sys.exit('unexpected graph counts: %r' % counts)

    print('# Default graphs of the four set kinds, generated from the default tables')
    print('# by make_graph_defaults.py. Fields:')
    print('# set index type name new_nodes new_kind fill_nodes fill_kind')
    print('# nodes: x,value pairs joined by ";"; ",curve" marks a curve node.')
    for row in out:
        print('%s %d %d %s %s %d %s %d' % row)


if __name__ == '__main__':
    main()
