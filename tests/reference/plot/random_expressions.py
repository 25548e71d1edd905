#!/usr/bin/python3
"""Writes tests/data/plot/random_expressions.txt: 200 random formulas in the
program's formula syntax with values for A, B, C, X, Y, T and the formula's
value computed independently here with Python's math module.

Each line: formula TAB A B C X Y T value (space separated, repr precision).
Formulas whose value is ill-conditioned (a one-ulp change of any step moves
the result by more than 2e-16 relative) are redrawn, so that two correct
evaluators agree to 1e-15.

Run: /usr/bin/python3 tests/reference/plot/random_expressions.py
"""
import math
import os
import random

random.seed(20260412)
VARS = "ABCXYT"
EPS = 2.0 ** -52


class Node:
    def __init__(self, text, fn):
        self.text = text
        self.fn = fn  # fn(env, perturb) -> float


def perturbed(v, perturb):
    return v * (1 + EPS * random.choice((-1, 1))) if perturb else v


def leaf():
    if random.random() < 0.7:
        name = random.choice(VARS)
        return Node(name, lambda env, p, n=name: env[n])
    value = random.choice(["2", "3", "0.5", "2.5", "1.25", "7", "0.125", "10", "4.75", "PI"])
    v = math.pi if value == "PI" else float(value)
    return Node(value, lambda env, p, v=v: v)


def unary(name, f, a):
    return Node(name + "(" + a.text + ")", lambda env, p: perturbed(f(a.fn(env, p)), p))


def make(depth):
    if depth == 0:
        return leaf()
    r = random.random()
    a = make(depth - 1)
    if r < 0.45:
        b = make(depth - 1)
        if b.text.startswith("-"):
            # A negation is never the second operand of a split: bracket it.
            b = Node("(" + b.text + ")", b.fn)
        op = random.choice("+-*/")
        f = {"+": lambda x, y: x + y, "-": lambda x, y: x - y, "*": lambda x, y: x * y,
             "/": lambda x, y: x / y}[op]
        return Node("(" + a.text + op + b.text + ")",
                    lambda env, p: perturbed(f(a.fn(env, p), b.fn(env, p)), p))
    if r < 0.55:
        n = random.choice([2, 3, 4, 5, -1, -2, 7])
        return Node("(" + a.text + ")^" + str(n),
                    lambda env, p: perturbed(a.fn(env, p) ** n, p))
    if r < 0.62:
        # A general power of a positive base.
        b = make(depth - 1)
        base = Node("(ABS(" + a.text + ")+0.5)", lambda env, p: perturbed(abs(a.fn(env, p)) + 0.5, p))
        return Node(base.text + "^(" + b.text + ")",
                    lambda env, p: perturbed(base.fn(env, p) ** b.fn(env, p), p))
    if r < 0.66:
        return Node("-(" + a.text + ")", lambda env, p: -a.fn(env, p))
    if r < 0.70:
        b = make(depth - 1)
        name = random.choice(["MAX", "MIN"])
        f = max if name == "MAX" else min
        return Node(name + "(" + a.text + "," + b.text + ")",
                    lambda env, p: f(a.fn(env, p), b.fn(env, p)))
    if r < 0.73:
        b = make(depth - 1)
        op = random.choice(["DIV", "MOD"])

        def intop(x, y, op=op):
            i, j = math.trunc(x), math.trunc(y)
            q = abs(i) // abs(j) * (1 if (i >= 0) == (j >= 0) else -1)
            return float(q) if op == "DIV" else float(i - q * j)
        return Node("(" + a.text + ")" + op + "(" + b.text + ")",
                    lambda env, p: intop(a.fn(env, p), b.fn(env, p)))
    choice = random.choice(["SIN", "COS", "TAN", "EXP", "LN", "SQRT", "ABS", "ARCTAN", "SINH", "COSH"])
    if choice == "LN":
        inner = Node("ABS(" + a.text + ")+0.5", lambda env, p: perturbed(abs(a.fn(env, p)) + 0.5, p))
        return unary("LN", math.log, inner)
    if choice == "SQRT":
        return unary("SQRT", math.sqrt, Node("ABS(" + a.text + ")", lambda env, p: abs(a.fn(env, p))))
    f = {"SIN": math.sin, "COS": math.cos, "TAN": math.tan, "EXP": math.exp, "ABS": abs,
         "ARCTAN": math.atan, "SINH": math.sinh, "COSH": math.cosh}[choice]
    return unary(choice, f, a)


def well_conditioned(node, env, value):
    for _ in range(40):
        try:
            v = node.fn(env, True)
        except (ZeroDivisionError, OverflowError, ValueError):
            return False
        if abs(v - value) > 2e-16 * abs(value):
            return False
    return True


def main():
    rows = []
    while len(rows) < 200:
        node = make(random.randint(1, 4))
        env = {n: round(random.uniform(-5, 5), random.choice([1, 3, 17])) for n in VARS}
        try:
            value = node.fn(env, False)
        except (ZeroDivisionError, OverflowError, ValueError):
            continue
        if not math.isfinite(value) or abs(value) > 1e250 or (value != 0 and abs(value) < 1e-250):
            continue
        if not well_conditioned(node, env, value):
            continue
        rows.append("%s\t%s %r" % (node.text, " ".join(repr(env[n]) for n in VARS), value))
    out = os.path.join(os.path.dirname(__file__), "..", "..", "data", "plot", "random_expressions.txt")
    with open(out, "w") as f:
        f.write("# formula\tA B C X Y T value (tests/reference/plot/random_expressions.py)\n")
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
