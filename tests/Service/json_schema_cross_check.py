#!/usr/bin/env python3
"""Checks the schema validator's verdict table and the shipped style schema with an
independent implementation, Debian's python3-jsonschema (Draft 2020-12).

Usage: json_schema_cross_check.py <verdicts.json> <style.schema.json> <style folder>...

Every row of the verdict table ({description, schema, data, valid}) must get the same verdict
here as in the C++ tests, the style schema must be a valid 2020-12 schema, and every factory
style of each folder (chord, rhythm, melodic; subfolders included) must be strict UTF-8 JSON
without a byte-order mark and conform to it. Exits 1 listing every disagreement."""

import json
import pathlib
import sys

from jsonschema import Draft202012Validator


def main(verdicts_path, schema_path, *style_folders):
    problems = []

    for row in json.loads(pathlib.Path(verdicts_path).read_text(encoding="utf-8")):
        verdict = Draft202012Validator(row["schema"]).is_valid(row["data"])
        if verdict != row["valid"]:
            problems.append(f"{row['description']}: jsonschema says valid={verdict}, the table says {row['valid']}")

    schema = json.loads(pathlib.Path(schema_path).read_text(encoding="utf-8"))
    Draft202012Validator.check_schema(schema)
    validator = Draft202012Validator(schema)

    for folder in style_folders:
        styles = sorted(pathlib.Path(folder).rglob("*.style.json"))
        if not styles:
            problems.append(f"no styles in {folder}")

        for style in styles:
            raw = style.read_bytes()
            if raw.startswith(b"\xef\xbb\xbf"):
                problems.append(f"{style.name}: starts with a byte-order mark")
                continue
            try:
                document = json.loads(raw.decode("utf-8"), parse_constant=lambda name: problems.append(f"{style.name}: {name} is not JSON"))
            except (UnicodeDecodeError, json.JSONDecodeError) as error:
                problems.append(f"{style.name}: {error}")
                continue
            for error in validator.iter_errors(document):
                problems.append(f"{style.name}: {error.message}")

    for problem in problems:
        print(problem, file=sys.stderr)

    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
