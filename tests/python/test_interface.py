# The module's interface as a program sees it: a docstring on every public member, types a
# checker (mypy) reads from the stubs and that hold for the module itself, and docs/python.md
# naming only what there is.
import inspect
import os
import re
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import quarrow

TOP = Path(__file__).resolve().parents[2]
PACKAGE = Path(quarrow.__file__).parent


def public_members():
    seen = set()
    for name in quarrow.__all__:
        thing = getattr(quarrow, name)
        yield name, thing
        if inspect.isclass(thing) and not issubclass(thing, BaseException):
            for cls in inspect.getmro(thing):
                if cls.__module__.split(".")[0] != "quarrow" or cls in seen:
                    continue
                seen.add(cls)
                for member, value in vars(cls).items():
                    if not member.startswith("_"):
                        yield f"{cls.__name__}.{member}", value


def documentation(thing):
    if isinstance(thing, property) and thing.__doc__:
        return thing.__doc__.strip()
    if isinstance(thing, (classmethod, staticmethod)):
        thing = thing.__func__
    text = inspect.getdoc(thing) or ""
    if callable(thing) and not inspect.isclass(thing):
        # The binding layer starts a function's text with its signature: that alone says nothing.
        text = "\n".join(line for line in text.splitlines() if not re.match(r"^\w*\(.*\) -> ", line) and line.strip())
    return text.strip()


def test_every_public_member_has_a_docstring():
    missing = [name for name, thing in public_members()
               if not isinstance(thing, (int, str, tuple)) and not documentation(thing)]
    assert missing == [], f"members without a docstring: {missing}"


def test_docs_name_only_members_there_are():
    text = (TOP / "docs" / "python.md").read_text()
    known = {name for name, _ in public_members()} | {name.split(".")[-1] for name, _ in public_members()}
    named = set(re.findall(r"`(?:quarrow\.)?([A-Z]\w+)\(", text)) | set(re.findall(r"`(?:stage|sprite|sound|solid)\.(\w+)", text))
    unknown = sorted(n for n in named if n not in known and n not in {"Sound", "Sprite"})
    assert unknown == [], f"docs/python.md names members the module lacks: {unknown}"


def stage_signature_in(text):
    found = re.search(r"`Stage\(([^`]*)\)`", text)
    assert found, "no Stage(...) signature"
    return [part.split("=")[0].strip(" *") for part in found.group(1).split(",") if part.strip(" *")]


def test_the_stage_signature_in_the_docs_is_the_modules():
    documented = stage_signature_in((TOP / "docs" / "python.md").read_text())
    runtime = re.search(r"__init__\(self: [^,]+, (.*)\) -> None", quarrow._quarrow.Stage.__init__.__doc__).group(1)
    names = [part.split(":")[0].strip(" *") for part in runtime.split(", ") if part.strip(" *")]
    assert documented == names


def mypy(*args, cwd):
    return subprocess.run([sys.executable, "-m", "mypy", *args], capture_output=True, text=True, cwd=cwd,
                          env={**os.environ, "MYPYPATH": str(PACKAGE.parent)})


def test_the_stubs_hold_for_the_module():
    assert (PACKAGE / "__init__.pyi").exists() and (PACKAGE / "py.typed").exists()
    done = subprocess.run([sys.executable, "-m", "mypy.stubtest", "quarrow", "--allowlist", str(TOP / "python" / "stubtest-allowed.txt")],
                          capture_output=True, text=True, cwd=PACKAGE.parent, env={**os.environ, "MYPYPATH": str(PACKAGE.parent)})
    assert done.returncode == 0, done.stdout[-4000:] + done.stderr[-2000:]


def stub_members():
    import ast
    tree = ast.parse((PACKAGE / "__init__.pyi").read_text())
    names = set()
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            names.add(node.name)
            for item in node.body:
                if isinstance(item, (ast.FunctionDef, ast.AnnAssign)):
                    names.add(f"{node.name}.{item.name if isinstance(item, ast.FunctionDef) else item.target.id}")
        elif isinstance(node, ast.FunctionDef):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
    return names


def test_every_public_member_is_in_the_stubs():
    # stubtest finds what the stubs have and the module lacks; this, what the module has and
    # the stubs lack (the binding layer's members are not listed to stubtest).
    stubbed = stub_members()
    missing = [name for name, _ in public_members() if name not in stubbed]
    assert missing == [], f"members the stubs lack: {missing}"


TYPED = """
import numpy as np
import quarrow

def clicked(sprite: quarrow.Sprite, x: int, y: int) -> None:
    sprite.play_sound(0, loops=0)

with quarrow.Stage(64, 48, headless=True) as stage:
    sprite = quarrow.Sprite.from_array(np.zeros((4, 4), np.uint8), [[0, 0, 0]], x=2, y=3)
    sprite.on_click = clicked
    stage.add(sprite)
    stage.on_key = lambda key, down, mods: print(key, down, "shift" in mods)
    stage.post_mouse("down", 3, 4)
    ran: int = stage.run(frames=2)
    right: int = sprite.rect.right
    shot = stage.snapshot()
    sound = quarrow.Sound.from_array(np.zeros(100, np.int16), 22050)
    sound.play(loops=-1)
    {last}
"""


@pytest.mark.parametrize("last,caught", [
    ("print(stage.snapshot().shape)", None),
    ("stage.snapshott()", '"Stage" has no attribute "snapshott"'),
    ("sprite.move('left', 0)", 'Argument 1 to "move" of "Sprite" has incompatible type "str"'),
    ("quarrow.Solid(0, 0, 4, 4, color='red')", 'incompatible type "str"'),
    ("stage.on_mouse = lambda kind: None", "Incompatible types in assignment"),
])
def test_a_typed_program_is_checked_against_the_stubs(tmp_path, last, caught):
    program = tmp_path / "program.py"
    program.write_text(textwrap.dedent(TYPED).replace("{last}", last))
    done = mypy("--strict", "--no-error-summary", str(program), cwd=tmp_path)
    if caught is None:
        assert done.returncode == 0, done.stdout + done.stderr
    else:
        assert done.returncode == 1 and caught in done.stdout, done.stdout + done.stderr
