#!/usr/bin/env python3
"""Prints the benchmark table from bench/work/results.tsv (written by
run_benchmark.sh): per conversion and scale, Corvane's seconds and peak
resident memory, R's read + write seconds, their ratio, and the growth of
time and memory from scale 0.5 to scale 1, marked against the targets; then,
per conversion, the peak memory at scales 0.5, 1 and 4 and the growth of time
and peak memory from scale 1 to scale 4, marked against their targets."""

import csv
import sys

MAX_RATIO = 1.0
MAX_MB = 3 * 1024.0
MAX_GROWTH = 2.2
# Targets from scale 1 to scale 4 (four times the genes and variants).
MAX_MB_AT_4 = 1024.0
MAX_MB_GROWTH_1_TO_4 = 1.3
MAX_TIME_GROWTH_1_TO_4 = 4.5


def number(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return None


def cell(value, fmt, limit=None):
    if value is None:
        return "-"
    text = fmt % value
    return text + (" !" if limit is not None and value > limit else "")


def find_scale(by_key, conv, value):
    """The row of a conversion at a scale, whatever the scale's spelling
    ("4", "4.0")."""
    for (c, scale), r in by_key.items():
        if c == conv and number(scale) == value:
            return r
    return None


def peak_mb(row):
    kb = number(row["corvane_kb"]) if row is not None else None
    return kb / 1024.0 if kb is not None else None


def data_mb(row):
    if row is None:
        return None
    data = [number(row.get("input_mb")), number(row.get("output_mb"))]
    return None if None in data else sum(data)


def print_table(table):
    widths = [max(len(row[i]) for row in table) for i in range(len(table[0]))]
    for k, row in enumerate(table):
        print("  ".join(text.ljust(widths[i]) if i < 1 else
                        text.rjust(widths[i]) for i, text in enumerate(row)))
        if k == 0:
            print("  ".join("-" * w for w in widths))


def print_growth_to_4(by_key, conversions):
    """Peak memory at scales 0.5, 1 and 4 and the growth from 1 to 4."""
    if not any(find_scale(by_key, conv, 4.0) for conv in conversions):
        return
    table = [["conversion", "MB 0.5", "MB 1", "MB 4", "growth s 1-4",
              "growth MB 1-4", "data growth 1-4"]]
    for conv in conversions:
        half, one, four = (find_scale(by_key, conv, v)
                           for v in (0.5, 1.0, 4.0))
        mb_half, mb_one, mb_four = peak_mb(half), peak_mb(one), peak_mb(four)
        growth_s = growth_mb = growth_data = None
        if one is not None and four is not None:
            s_one, s_four = number(one["corvane_s"]), number(four["corvane_s"])
            if s_one and s_four is not None:
                growth_s = s_four / s_one
            if mb_one and mb_four is not None:
                growth_mb = mb_four / mb_one
            d_one, d_four = data_mb(one), data_mb(four)
            if d_one and d_four is not None:
                growth_data = d_four / d_one
        failed = any(r is not None and r["status"] != "ok"
                     for r in (half, one, four))
        table.append([conv + (" FAILED" if failed else ""),
                      cell(mb_half, "%.0f"), cell(mb_one, "%.0f"),
                      cell(mb_four, "%.0f", MAX_MB_AT_4),
                      cell(growth_s, "%.2f", MAX_TIME_GROWTH_1_TO_4),
                      cell(growth_mb, "%.2f", MAX_MB_GROWTH_1_TO_4),
                      cell(growth_data, "%.2f")])
    print()
    print_table(table)
    print()
    print("Targets from scale 1 to 4: peak RSS at scale 4 < %.0f MiB and "
          "<= %.1f times scale 1, time <= %.1f times scale 1; '!' marks a "
          "miss. MB is Corvane's peak resident memory at each scale; data "
          "growth is the growth of input + output bytes from scale 1 to 4." % (
              MAX_MB_AT_4, MAX_MB_GROWTH_1_TO_4, MAX_TIME_GROWTH_1_TO_4))


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "bench/work/results.tsv"
    with open(path) as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    by_key = {(r["conversion"], r["scale"]): r for r in rows}
    conversions = []
    scales = []
    for r in rows:
        if r["conversion"] not in conversions:
            conversions.append(r["conversion"])
        if r["scale"] not in scales:
            scales.append(r["scale"])
    with_ref = any(number(r["ref_s"]) is not None for r in rows)

    header = ["conversion", "scale", "in MB", "out MB", "Corvane s", "cpu s",
              "MB", "R rd+wr s", "ratio", "growth s", "growth MB",
              "data growth", "load"]
    if with_ref:
        header += ["ref s", "same bytes"]
    table = [header]
    for conv in conversions:
        for scale in scales:
            r = by_key.get((conv, scale))
            if r is None:
                continue
            secs = number(r["corvane_s"])
            mb = number(r["corvane_kb"])
            mb = mb / 1024.0 if mb is not None else None
            r_read, r_write = number(r["r_read_s"]), number(r["r_write_s"])
            r_total = (r_read + r_write if r_read is not None and
                       r_write is not None else None)
            ratio = (secs / r_total if secs is not None and r_total else None)
            growth_s = growth_mb = growth_data = None
            half = by_key.get((conv, "0.5"))
            if scale == "1" and half is not None:
                data = [number(r.get("input_mb")), number(r.get("output_mb"))]
                data_half = [number(half.get("input_mb")),
                             number(half.get("output_mb"))]
                if None not in data and None not in data_half:
                    growth_data = sum(data) / sum(data_half)
                s_half = number(half["corvane_s"])
                kb_half = number(half["corvane_kb"])
                if secs is not None and s_half:
                    growth_s = secs / s_half
                if mb is not None and kb_half:
                    growth_mb = mb * 1024.0 / kb_half
            line = [conv, scale, r["input_mb"], r.get("output_mb") or "-",
                    cell(secs, "%.2f") + ("" if r["status"] == "ok"
                                          else " FAILED"),
                    cell(number(r.get("corvane_cpu_s")), "%.2f"),
                    cell(mb, "%.0f", MAX_MB), cell(r_total, "%.2f"),
                    cell(ratio, "%.2f", MAX_RATIO),
                    cell(growth_s, "%.2f", MAX_GROWTH),
                    cell(growth_mb, "%.2f", MAX_GROWTH),
                    cell(growth_data, "%.2f"), r.get("load") or "-"]
            if with_ref:
                line += [cell(number(r["ref_s"]), "%.2f"), r["identical"]]
            table.append(line)

    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    for k, row in enumerate(table):
        print("  ".join(text.ljust(widths[i]) if i < 2 else
                        text.rjust(widths[i]) for i, text in enumerate(row)))
        if k == 0:
            print("  ".join("-" * w for w in widths))
    print()
    print("Targets: ratio Corvane/R < %.1f, peak RSS < 3 GiB, growth from "
          "scale 0.5 to 1 <= %.1f; '!' marks a miss. 'in MB' is the size of "
          "the conversion's input files; R rd+wr is R reading them plus "
          "writing Corvane's outputs; cpu s is Corvane's user + system time; "
          "data growth is the growth of input + output bytes from scale 0.5 "
          "to 1, the yardstick for the two growth columns; load is the "
          "machine's one-minute load average before the run (2 cores)." % (
              MAX_RATIO, MAX_GROWTH))
    print_growth_to_4(by_key, conversions)


if __name__ == "__main__":
    main()
