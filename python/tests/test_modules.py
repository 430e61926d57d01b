"""The package's modules import one another in one direction: each module
imports at its top only modules below it, and a function imports only the
heavy optional libraries (matplotlib, pandas, dask), so that importing any
module never depends on which was imported first."""

import ast
import os

import velkar

PACKAGE = os.path.dirname(velkar.__file__)
# Imported when first used, never at the top of a module that every user loads.
LAZY = {"matplotlib", "pandas", "dask", "distributed"}


def package_targets(node):
    """The package's modules an import statement names ([] for others)."""
    if isinstance(node, ast.ImportFrom) and node.level == 1:
        return [node.module] if node.module else [a.name for a in node.names]
    names = ([a.name for a in node.names] if isinstance(node, ast.Import)
             else [node.module or ""])
    return [n.split(".")[1] for n in names if n.startswith("velkar.")]


def lazy(node):
    """True for an import of the lazy libraries only."""
    if isinstance(node, ast.ImportFrom):
        roots = [node.module or ""] if node.level == 0 else [""]
    else:
        roots = [a.name for a in node.names]
    return all(r.split(".")[0] in LAZY for r in roots)


def module_imports():
    """{module: set of package modules it imports at its top} and the list of
    (module, line, name) of the imports inside functions of anything but
    the lazy libraries."""
    graph, inner = {}, []
    for file in sorted(os.listdir(PACKAGE)):
        if not file.endswith(".py"):
            continue
        name = file[:-3]
        tree = ast.parse(open(os.path.join(PACKAGE, file)).read(), file)
        graph[name] = set()
        for node in ast.walk(tree):
            if not isinstance(node, (ast.Import, ast.ImportFrom)):
                continue
            targets = package_targets(node)
            if node in tree.body:
                graph[name].update(t for t in targets if t != "_core")
            elif targets or not lazy(node):
                inner.append((name, node.lineno, ast.unparse(node)))
    return graph, inner


def test_imports_form_a_chain_without_cycle():
    graph, inner = module_imports()
    assert {"_names", "_calendar", "_time", "_ephemeris"} <= set(graph)
    assert inner == [], "imports inside functions: %s" % inner
    # Peel off the modules that import nothing left; a cycle is what remains.
    left = {m: set(d) & set(graph) for m, d in graph.items()}
    while True:
        free = [m for m, d in left.items() if not d]
        if not free:
            break
        for m in free:
            del left[m]
        for d in left.values():
            d.difference_update(free)
    assert left == {}, "modules importing one another: %s" % left
    # The vocabulary and the calendar are leaves.
    assert graph["_names"] == set() and graph["_calendar"] == set()
