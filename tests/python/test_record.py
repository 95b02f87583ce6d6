# Films from Python: stage.record(...) in a with block makes the same film as quarrow-play makes
# of the same files (ffmpeg decodes both to the same frames), a film carries the stage's sound,
# and a block that raises, or a name no writer takes, leaves no file.
import os
import shutil
import subprocess

import numpy as np
import pytest

import quarrow

PLAYER = os.path.join(os.environ.get("QUARROW_BUILD", "build"), "tools", "quarrow-play")


def need(tool):
    if not shutil.which(tool):
        pytest.fail(f"{tool} is not installed: ./run deps installs it")


def frames_of(path, size):
    need("ffmpeg")
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", str(path), "-fps_mode", "passthrough", "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], capture_output=True, check=True).stdout
    return np.frombuffer(raw, np.uint8).reshape(-1, size[1], size[0], 3).astype(np.float64)


@pytest.fixture
def animation(tmp_path):
    """A 96 x 64 animated GIF of ffmpeg's test picture (its stripe moves, its counter counts),
    10 frames of 0.1 s, made by ffmpeg."""
    need("ffmpeg")
    path = tmp_path / "moving.gif"
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=96x64:rate=10", "-t", "1", str(path)],
                   check=True)
    return path


@pytest.mark.parametrize("kind", ["gif", "webm"])
def test_a_recorded_stage_is_the_players_film(tmp_path, animation, kind):
    ours = tmp_path / f"python.{kind}"
    with quarrow.Stage(96, 64, headless=True) as stage:
        stage.add(quarrow.Sprite(animation, x=0, y=0))
        with stage.record(str(ours), fps=25) as film:
            stage.step(1000)
        assert film.frames == 25
    player = tmp_path / f"player.{kind}"
    option = "--gif-out" if kind == "gif" else "--video-out"
    subprocess.run([PLAYER, "--headless", "--quiet", "--seconds", "1", "--fps", "25", option, str(player), str(animation)],
                   check=True, env={**os.environ, "QUARROW_NOTICES": "stderr"})
    a, b = frames_of(ours, (96, 64)), frames_of(player, (96, 64))
    assert len(a) == len(b), f"{len(a)} frames from Python, {len(b)} from the player"
    worst = max(float(np.abs(x - y).max()) for x, y in zip(a, b))
    assert worst == 0, f"a frame differs from the player's by up to {worst}"
    assert len(set(float(f.sum()) for f in a)) > 3, "the picture does not move in the film"


def test_a_film_carries_the_stages_sound(tmp_path, tone):
    film = tmp_path / "tone.mp4"
    with quarrow.Stage(64, 48, headless=True) as stage:
        with stage.record(str(film)):
            quarrow.Sound(tone("tone.wav", 440, 0.5)).play()
            stage.step(1000)
    need("ffprobe")
    info = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_name,duration", "-of", "csv=p=0",
                           str(film)], capture_output=True, text=True, check=True).stdout.split()
    assert info[0].startswith("h264") and info[1].startswith("aac"), info
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", str(film), "-f", "s16le", "-ac", "1", "-ar", "22050", "-"],
                         capture_output=True, check=True).stdout
    heard = np.abs(np.frombuffer(raw, "<i2").astype(np.float64))
    loud = np.nonzero(heard > 0.25 * heard.max())[0]
    assert abs(len(heard) / 22050 - 1.0) < 0.05, f"{len(heard) / 22050:.3f} s of sound"
    assert loud[0] < 0.01 * 22050 and abs(loud[-1] / 22050 - 0.5) < 0.01, (loud[0], loud[-1])


def test_a_film_not_finished_leaves_no_file(tmp_path):
    film = tmp_path / "broken.gif"
    with quarrow.Stage(64, 48, headless=True) as stage:
        with pytest.raises(RuntimeError):
            with stage.record(str(film)):
                stage.step(100)
                assert film.exists()
                raise RuntimeError("the scene failed")
        assert not film.exists()
        with pytest.raises(quarrow.Error, match="film.txt: films are written as"):
            stage.record(str(tmp_path / "film.txt"))
        with pytest.raises(ValueError):
            stage.record(str(tmp_path / "x.gif"), fps=0)
        recording = stage.record(str(tmp_path / "twice.gif"))
        stage.step(100)
        assert recording.stop() == str(tmp_path / "twice.gif")
        with pytest.raises(ValueError, match="stopped already"):
            recording.stop()
