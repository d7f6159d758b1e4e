#!/usr/bin/env python3
"""Single-point mutation run over one source file.

Each mutant changes one operator or literal on one line (relational and equality
operators, + and -, && and ||, true and false, an integer literal off by one). For
every mutant the file is changed in place, the build target is rebuilt and the test
command run; a failing test kills the mutant, a passing one lets it survive, a mutant
that does not compile is not counted. The file is always put back, also on Ctrl-C.

    tools/mutate/mutate.py --build build-mut --target velmora_emulator_tests \\
        --test "build-mut/tests/emulator/velmora_emulator_tests" emulator/VirtualBox.cpp

Not a CI gate: a tool to run on the files a change touches most.
"""

import argparse
import os
import random
import re
import signal
import subprocess
import sys
import time

# (pattern, replacement) pairs; each match on a line is one mutant.
OPERATORS = [
    (r"(?<![<>=!])<=(?!=)", ">"),
    (r"(?<![<>=!])>=(?!=)", "<"),
    (r"(?<![<>=\-!])<(?![<=])", "<="),
    (r"(?<![<>=\-])>(?![>=])", ">="),
    (r"==", "!="),
    (r"!=", "=="),
    (r"&&", "||"),
    (r"\|\|", "&&"),
    (r"(?<![+\-=<>!&|*/])\+(?![+=])", "-"),
    (r"(?<![+\-=<>!&|*/e])-(?![\->=])", "+"),
    (r"\btrue\b", "false"),
    (r"\bfalse\b", "true"),
]
INTEGER = re.compile(r"(?<![\w.])(\d+)(?![\w.])")


def code_part(line):
    """The line without a // comment and string literals blanked, so that they are
    not mutated."""
    out = re.sub(r'"(\\.|[^"\\])*"', lambda m: '"' + " " * (len(m.group(0)) - 2) + '"', line)
    at = out.find("//")
    return out if at < 0 else out[:at] + " " * (len(out) - at)


def mutants(lines):
    for number, line in enumerate(lines):
        stripped = line.strip()
        if not stripped or stripped.startswith(("#", "//", "/*", "*")):
            continue
        if "static_assert" in line or "operator" in line:
            continue
        code = code_part(line)
        for pattern, replacement in OPERATORS:
            for match in re.finditer(pattern, code):
                # Template angle brackets and pointer arrows are no comparisons.
                if match.group(0) in ("<", ">") and re.search(r"\w<|>\(|<\w+>", code[max(0, match.start() - 1):match.end() + 1]):
                    if re.search(r"(std::|static_cast|template|array|vector|optional|span|lock_guard|unique_ptr|function|pair|clamp|min|max|numeric_limits)\s*<", code):
                        continue
                new = line[:match.start()] + replacement + line[match.end():]
                yield number, match.group(0) + " -> " + replacement, new
        for match in INTEGER.finditer(code):
            value = int(match.group(1))
            new = line[:match.start()] + str(value + 1) + line[match.end():]
            yield number, f"{value} -> {value + 1}", new


def run(command, timeout):
    """Exit code of command; -1 when it ran out of time. A mutant that makes a test
    loop for ever is ended with its whole process group, not only the shell."""
    process = subprocess.Popen(command, shell=True, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        return -1


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("file")
    parser.add_argument("--build", required=True, help="build folder (ninja)")
    parser.add_argument("--target", required=True, help="target to rebuild after each mutation")
    parser.add_argument("--test", required=True, help="test command; a non-zero exit kills a mutant")
    parser.add_argument("--max", type=int, default=40, help="mutants to try (sampled)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--timeout", type=int, default=120, help="seconds per test run")
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args()

    with open(args.file, encoding="utf-8") as f:
        original = f.read()
    lines = original.split("\n")
    candidates = list(mutants(lines))
    random.Random(args.seed).shuffle(candidates)
    chosen = sorted(candidates[: args.max])
    build = f"ninja -C {args.build} -j {args.jobs} {args.target}"

    if run(build, 1800) != 0 or run(args.test, args.timeout) != 0:
        print("the unmutated build or tests fail; nothing to measure", file=sys.stderr)
        return 2

    killed, survived, invalid = 0, [], 0
    started = time.time()
    try:
        for number, what, new_line in chosen:
            mutated = lines[:number] + [new_line] + lines[number + 1:]
            with open(args.file, "w", encoding="utf-8") as f:
                f.write("\n".join(mutated))
            if run(build, 1800) != 0:
                invalid += 1
                status = "does not build"
            elif (code := run(args.test, args.timeout)) != 0:
                killed += 1
                status = "killed (time-out)" if code == -1 else "killed"
            else:
                survived.append((number + 1, what, lines[number].strip()))
                status = "SURVIVED"
            print(f"{args.file}:{number + 1}: {what}: {status}", flush=True)
    finally:
        with open(args.file, "w", encoding="utf-8") as f:
            f.write(original)
        os.utime(args.file)
        run(build, 1800)

    counted = killed + len(survived)
    score = 100.0 * killed / counted if counted else 0.0
    print(f"\n{args.file}: {killed} of {counted} mutants killed ({score:.1f} %), "
          f"{invalid} did not build, {len(candidates)} possible, {time.time() - started:.0f} s")
    for number, what, text in survived:
        print(f"  survived {number}: {what}: {text}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
