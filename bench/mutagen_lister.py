#!/usr/bin/python3
"""mutagen_lister.py FOLDER: the rows of velmora-tag list, read by mutagen (a peer of the benchmarks)."""
import os
import sys
import time

import mutagen


def main():
    folder = sys.argv[1]
    names = []
    for entry in os.scandir(folder):
        extension = os.path.splitext(entry.name)[1].lower()
        if extension in (".mp3", ".ogg", ".ape", ".wma", ".flac", ".opus", ".m4a", ".m4b", ".mp4",
                         ".wav", ".aif", ".aiff", ".aifc", ".dsf") and entry.is_file() and entry.stat().st_size > 0:
            names.append((entry.name, entry.stat().st_mtime))
    names.sort()
    out = []
    for name, modified in names:
        title = artist = ""
        seconds = 0
        try:
            audio = mutagen.File(os.path.join(folder, name), easy=True)
            if audio is not None:
                tags = audio.tags or {}
                title = (tags.get("title") or [""])[0]
                artist = (tags.get("artist") or tags.get("author") or [""])[0]
                seconds = round(audio.info.length)
        except Exception:
            pass
        date = time.strftime("%Y-%m-%d", time.localtime(modified))
        out.append(f"{name}\t{title}\t{artist}\t{seconds // 60}:{seconds % 60:02d}\t{date}\n")
    sys.stdout.write("".join(out))


if __name__ == "__main__":
    main()
