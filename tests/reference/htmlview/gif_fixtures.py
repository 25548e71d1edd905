#!/usr/bin/python3
"""Writes the GIF fixtures of the picture tests with ImageMagick and, beside
each, the frames the viewer composes from it, as <name>.rgba (every frame's
8-bit RGBA rows one after the other; alpha 0 where the mask is clear):

- pictures whose frames all have disposal 0 or 1: ImageMagick's
  -coalesce frames, transparent pixels black;
- pictures with disposal 2 or 3 frames: this script's composition of the
  raw frames by the viewer's rule (a disposed frame's rectangle turns
  transparent for the next frame, its colours stay), which departs from
  -coalesce on purpose.
Needs ImageMagick 6 (apt-get install imagemagick). Run from anywhere."""
import os
import subprocess

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "htmlview", "gif")
CONVERT = "/usr/bin/convert"
IDENTIFY = "/usr/bin/identify"


def run(*args):
    return subprocess.run(list(args), check=True, capture_output=True).stdout


def frames_info(path):
    """(width, height, x, y, dispose) of each frame, and the screen size."""
    out = run(IDENTIFY, "-format", "%w %h %X %Y %D %W %H\n", path).decode().split("\n")
    info = []
    for line in out:
        if not line.strip():
            continue
        w, h, x, y, d, sw, sh = line.split()
        disposal = {"Undefined": 0, "None": 1, "Background": 2, "Previous": 3}[d]
        info.append((int(w), int(h), int(x), int(y), disposal, int(sw), int(sh)))
    return info


def coalesced(path):
    data = run(CONVERT, path, "-coalesce", "-depth", "8", "rgba:-")
    # Transparent pixels are black in the viewer's frames.
    return bytes(b"".join(data[i:i + 4] if data[i + 3] else b"\0\0\0\0" for i in range(0, len(data), 4)))


def composed(path):
    """The viewer's rule over the raw frames."""
    info = frames_info(path)
    sw, sh = info[0][5], info[0][6]
    pic = [[(0, 0, 0)] * sw for _ in range(sh)]
    mask = [[False] * sw for _ in range(sh)]  # True: opaque
    out = b""
    for i, (w, h, fx, fy, disposal, _, _) in enumerate(info):
        raw = run(CONVERT, f"{path}[{i}]", "+repage", "-depth", "8", "rgba:-")
        for y in range(h):
            for x in range(w):
                px, py = fx + x, fy + y
                if not (0 <= px < sw and 0 <= py < sh):
                    continue
                r, g, b, a = raw[4 * (y * w + x):4 * (y * w + x) + 4]
                if a == 0:
                    if i == 0:
                        pic[py][px] = (0, 0, 0)
                    continue
                pic[py][px] = (r, g, b)
                mask[py][px] = True
        out += bytes(v for y in range(sh) for x in range(sw)
                     for v in ((*pic[y][x], 255) if mask[y][x] else (0, 0, 0, 0)))
        if disposal in (2, 3):
            for y in range(max(0, fy), min(sh, fy + h)):
                for x in range(max(0, fx), min(sw, fx + w)):
                    mask[y][x] = False
    return out


def main():
    os.makedirs(OUT, exist_ok=True)
    os.chdir(OUT)
    # Opaque frames over each other, one smaller and offset, one interlaced.
    run(CONVERT, "-size", "21x15", "xc:#204080",
        "-page", "+4+3", "-size", "9x7", "xc:#e0c020",
        "-page", "+0+0", "-size", "21x15", "gradient:#ff0000-#0000ff",
        "-loop", "2", "-delay", "1", "opaque.gif")
    run(CONVERT, "opaque.gif", "-interlace", "GIF", "interlaced.gif")
    # Transparent frames kept (disposal 1).
    run(CONVERT, "-dispose", "None", "-size", "21x15", "xc:none", "-fill", "#10a010", "-draw", "rectangle 2,2 10,8",
        "-dispose", "None", "-page", "+6+4", "-size", "11x9", "xc:none", "-fill", "#c01010",
        "-draw", "circle 5,4 5,0", "-loop", "0", "-delay", "7", "keep.gif")
    # Disposal 2 and 3: the viewer's own composition.
    for name, dispose in (("background.gif", "Background"), ("previous.gif", "Previous")):
        run(CONVERT, "-dispose", dispose, "-size", "21x15", "xc:none", "-fill", "#10a010",
            "-draw", "rectangle 2,2 10,8", "-dispose", "None", "-page", "+6+4", "-size", "11x9", "xc:none",
            "-fill", "#c01010", "-draw", "circle 5,4 5,0", "-page", "+0+0", "-size", "21x15", "xc:none",
            "-fill", "#2020c0", "-draw", "rectangle 14,10 19,13", "-delay", "12", name)
    for name in ("opaque", "interlaced", "keep"):
        with open(name + ".rgba", "wb") as f:
            f.write(coalesced(name + ".gif"))
    for name in ("background", "previous"):
        with open(name + ".rgba", "wb") as f:
            f.write(composed(name + ".gif"))


if __name__ == "__main__":
    main()
