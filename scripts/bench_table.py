"""Prints a Google Benchmark JSON result as a table with ratios to baselines."""
import json
import sys


def split(name):
    head, _, rest = name.partition("/")
    return head, rest


def main(path):
    with open(path) as f:
        data = json.load(f)
    rows = [b for b in data.get("benchmarks", []) if b.get("run_type", "iteration") == "iteration"]
    times = {b["name"]: b["real_time"] for b in rows}
    skip = {"name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
            "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit"}
    for b in rows:
        head, rest = split(b["name"])
        line = f"{b['name']:<60} {b['real_time']:>14.2f} {b['time_unit']}"
        if not head.endswith("_Baseline"):
            base = head + "_Baseline" + ("/" + rest if rest else "")
            if base in times and times[base] > 0:
                line += f"   ratio to baseline {b['real_time'] / times[base]:.3f}"
        extra = [f"{k}={v:.4g}" if isinstance(v, float) else f"{k}={v}" for k, v in b.items() if k not in skip]
        if extra:
            line += "   " + " ".join(extra)
        print(line)


if __name__ == "__main__":
    main(sys.argv[1])
