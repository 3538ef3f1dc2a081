#!/usr/bin/env python3
"""Renders every template of the corpus with the reference engine and writes
what it produced next to it, as NAME.expected (JSON).

Each case is NAME.jinja (the template) and, optionally, NAME.json:
  {"variables": {...}, "options": {...}}
Options: the environment parameters (trim_blocks, lstrip_blocks,
keep_trailing_newline, newline_sequence, *_start_string, *_end_string), and
  "globals": "builtin_functions"   the nine general-purpose functions only
  "remove_filters": [names]        filters taken out of the environment
  "raise_exception": true          registers raise_exception(message)

NAME.expected holds {"output": text} or {"error": kind}, and "undeclared":
the sorted names find_undeclared_variables reports (absent when the text does
not parse). The error kinds are the C++ engine's: TemplateSyntaxError,
UndefinedError, SecurityError, TemplateRuntimeError.

  make_expected.py           regenerate every NAME.expected
  make_expected.py --check   compare only; exit 1 on any difference
"""
import json
import pathlib
import sys

from jinja2 import exceptions, meta
from jinja2.sandbox import SandboxedEnvironment

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"
ENV_PARAMS = {
    "trim_blocks", "lstrip_blocks", "keep_trailing_newline", "newline_sequence",
    "block_start_string", "block_end_string", "variable_start_string",
    "variable_end_string", "comment_start_string", "comment_end_string",
}


def raise_exception(message):
    raise exceptions.TemplateRuntimeError(message)


def build_env(options):
    env = SandboxedEnvironment(**{k: v for k, v in options.items() if k in ENV_PARAMS})
    if options.get("globals") == "builtin_functions":
        env.globals = {
            "range": env.globals["range"], "len": len, "enumerate": enumerate,
            "zip": zip, "max": max, "min": min, "sum": sum, "abs": abs, "round": round,
        }
    for name in options.get("remove_filters", []):
        env.filters.pop(name, None)
    if options.get("raise_exception"):
        env.globals["raise_exception"] = raise_exception
    return env


def error_kind(error):
    if isinstance(error, exceptions.TemplateSyntaxError):
        return "TemplateSyntaxError"
    if isinstance(error, exceptions.UndefinedError):
        return "UndefinedError"
    if isinstance(error, (exceptions.SecurityError, OverflowError, RecursionError)):
        return "SecurityError"
    return "TemplateRuntimeError"


def expected_for(template_path):
    source = template_path.read_text(encoding="utf-8")
    spec_path = template_path.with_suffix(".json")
    spec = json.loads(spec_path.read_text(encoding="utf-8")) if spec_path.exists() else {}
    env = build_env(spec.get("options", {}))
    result = {}
    try:
        result["undeclared"] = sorted(meta.find_undeclared_variables(env.parse(source)))
    except exceptions.TemplateSyntaxError:
        pass
    try:
        result["output"] = env.from_string(source).render(**spec.get("variables", {}))
    except Exception as error:  # every failure is an expected outcome here
        result["error"] = error_kind(error)
    return result


def main():
    check = "--check" in sys.argv[1:]
    differences = 0
    cases = sorted(CORPUS.glob("*.jinja"))
    for template_path in cases:
        expected = json.dumps(expected_for(template_path), ensure_ascii=False, indent=1, sort_keys=True) + "\n"
        out_path = template_path.with_suffix(".expected")
        current = out_path.read_text(encoding="utf-8") if out_path.exists() else None
        if current == expected:
            continue
        differences += 1
        if check:
            print(f"differs: {template_path.name}")
        else:
            out_path.write_text(expected, encoding="utf-8")
            print(f"wrote {out_path.name}")
    print(f"{len(cases)} cases, {differences} {'differ' if check else 'updated'}")
    return 1 if check and differences else 0


if __name__ == "__main__":
    sys.exit(main())
