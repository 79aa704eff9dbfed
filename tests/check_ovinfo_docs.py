#!/usr/bin/env python3
"""ovinfo's man page and bash completion against its help.

    check_ovinfo_docs.py OVINFO MAN_PAGE COMPLETION

The man page must render without a warning and hold each command's help as
ovinfo prints it; the completion must offer each command, each action of
profile and gamma, and each option that any help names."""
import os
import re
import subprocess
import sys
import tempfile

ovinfo, man_page, completion = (os.path.abspath(a) for a in sys.argv[1:4])
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def run(*args):
    return subprocess.run([ovinfo, *args], check=True, capture_output=True, text=True).stdout


main_help = run("--help")
section = re.search(r"\ncommands:\n(.*?)\n\noptions:", main_help, re.S).group(1)
commands = sorted({line.split()[0] for line in section.splitlines() if line.startswith("  ")})
helps = {c: run("help", c) for c in commands}
if len(commands) < 7:
    fail(f"the main help lists only {commands}")

# The man page.
render = subprocess.run(["groff", "-man", "-ww", "-Tutf8", "-P-c", man_page], capture_output=True, text=True)
if render.returncode != 0 or render.stderr.strip():
    fail(f"groff warns of the man page: {render.stderr.strip()}")
page = re.sub(r"[ \t]+", " ", render.stdout.replace("\u2010", "-").replace("\u2212", "-"))
for command, text in helps.items():
    for line in [l for l in text.splitlines() if l.strip()]:
        if re.sub(r"[ \t]+", " ", line.strip()) not in page:
            fail(f"the man page lacks this line of `ovinfo help {command}`: {line.strip()}")
            break

# The completion, as bash calls it for "ovinfo WORDS... CURRENT".
def offered(*words):
    line = " ".join("'" + w.replace("'", "'\\''") + "'" for w in ("ovinfo",) + words)
    script = (f". '{completion}'; COMP_WORDS=({line}); COMP_CWORD={len(words)}; _ovinfo; "
              'printf "%s\\n" "${COMPREPLY[@]}"')
    out = subprocess.run(["bash", "-c", script], capture_output=True, text=True, check=True).stdout
    return sorted(w for w in out.splitlines() if w)


def expect(words, wanted, what):
    got = offered(*words)
    missing = sorted(set(wanted) - set(got))
    if missing:
        fail(f"completing {' '.join(words)!r} ({what}) does not offer {missing}; it offers {got}")


expect([""], commands, "the commands")
expect(["help", ""], commands, "the commands")
expect(["--json", "--screen", "1", ""], commands, "the commands after options and their values")
options = sorted({m for text in [main_help, *helps.values()] for m in re.findall(r"(?<![\w-])--[a-z][a-z-]+", text)})
expect(["-"], options, "every option a help names")
for command in ("profile", "gamma"):
    usage = re.findall(rf"ovinfo .*?\b{command} ([a-z|]+)", helps[command])
    actions = sorted({a for u in usage for a in u.split("|")})
    expect([command, ""], actions, f"the actions in `ovinfo help {command}`")
with tempfile.TemporaryDirectory() as d:
    open(os.path.join(d, "calibrated.icc"), "w").close()
    for words in (["--machine", d + "/cal"], ["gamma", "load", d + "/cal"], ["profile", "install", d + "/cal"]):
        expect(words, [d + "/calibrated.icc"], "a file")

print(f"{len(failures)} failed" if failures else "man page and completion agree with the help")
sys.exit(1 if failures else 0)
