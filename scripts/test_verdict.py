#!/usr/bin/env python3
"""Reads the JUnit file ctest wrote for one build and prints what the test
command shows of it, each part on request:
  test_verdict.py skips    JUNIT LABEL WIDTH   each skipped test with its reason
  test_verdict.py failures JUNIT LABEL         each failed test's own output
  test_verdict.py line     JUNIT LABEL STATUS  the closing line (STATUS: ctest's exit code)
A skip's reason is GoogleTest's GTEST_SKIP message; a test ctest did not run
for another reason (a fixture failed, the program is missing) is a failure."""
import sys
import xml.etree.ElementTree as ET

SKIPPED_BY_THE_TEST = "SKIP_REGULAR_EXPRESSION_MATCHED"


def cases(junit):
    try:
        return ET.parse(junit).getroot().iter("testcase")
    except (OSError, ET.ParseError):
        return iter(())


def output(case):
    out = case.find("system-out")
    return out.text or "" if out is not None else ""


def skipped(case):
    mark = case.find("skipped")
    return case.get("status") == "notrun" and mark is not None and mark.get("message") == SKIPPED_BY_THE_TEST


def failed(case):
    return case.get("status") in ("fail", "notrun") and not skipped(case)


def skip_reason(case):
    lines = output(case).splitlines()
    for i, line in enumerate(lines):
        if line.endswith(": Skipped"):
            reason = []
            for text in lines[i + 1:]:
                if text.startswith("[  SKIPPED ]"):
                    break
                reason.append(text.strip())
            return " ".join(r for r in reason if r) or "no reason given"
    return "no reason given"


def fit(text, width):
    return text if len(text) <= width else text[: width - 1] + "…"


def main():
    part, junit, label = sys.argv[1:4]
    all_cases = list(cases(junit))
    if part == "skips":
        width = int(sys.argv[4])
        for case in all_cases:
            if skipped(case):
                print(fit(f"{label} skipped ({skip_reason(case)}): {case.get('name')}", width))
    elif part == "failures":
        for case in all_cases:
            if failed(case):
                print(f"---- {label} FAILED {case.get('name')} ({case.get('status')})")
                lines = output(case).rstrip("\n").splitlines()
                # GoogleTest's banner and totals say nothing the name does not:
                # up to the test's own FAILED line (all of it after a crash).
                ends = [i for i, l in enumerate(lines) if l.startswith("[  FAILED  ] ") and l.endswith(" ms)")]
                if ends:
                    lines = lines[: ends[-1] + 1]
                keep = [l for l in lines if not l.startswith(("Running main()", "Note: Google Test filter", "[==========]", "[----------]"))]
                print("\n".join(keep) if keep else "(no output)")
    elif part == "line":
        status = int(sys.argv[4])
        passed = sum(1 for c in all_cases if c.get("status") == "run")
        failures = [c.get("name") for c in all_cases if failed(c)]
        skips = sum(1 for c in all_cases if skipped(c))
        verdict = "ok" if status == 0 and not failures else "FAILED"
        line = f"{label}: {verdict}: {passed} passed, {len(failures)} failed, {skips} skipped"
        if not all_cases:
            line += " (no test results: ctest ended with status %d)" % status
        elif status != 0 and not failures:
            line += " (ctest ended with status %d)" % status
        print(line)
    else:
        sys.exit(f"test_verdict.py: unknown part {part}")


if __name__ == "__main__":
    main()
