"""A Wine prefix of its own for the programs a test shows on a virtual display."""

import os
import shutil
import subprocess
import tempfile


class WinePrefix:
    """A Wine prefix of its own, made from the one in use (WINEPREFIX).

    Wine runs one desktop process per prefix, and it serves only the display
    it was started with: a program started with a display while a desktop
    process started without one is still there (other tests' programs make
    such) shows no window at all. The programs on a virtual display
    therefore run in a prefix of their own. Its system files are hard links
    into the original (Wine only reads them); everything else is copied."""

    SHARED_KINDS = (".dll", ".exe", ".sys", ".drv", ".nls", ".ocx", ".acm", ".cpl", ".tlb", ".ds", ".msstyles")

    def __init__(self):
        self.temp = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.temp.name, "prefix")
        source = os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")
        if os.path.isfile(os.path.join(source, "system.reg")):
            shutil.copytree(source, self.path, symlinks=True, copy_function=self.copy_file, ignore=self.temporary)
            users = os.path.join(self.path, "drive_c", "users")
            for user in os.listdir(users) if os.path.isdir(users) else []:
                if os.path.isdir(os.path.join(source, "drive_c", "users", user, "Temp")):
                    os.makedirs(os.path.join(users, user, "Temp"), exist_ok=True)
        # Otherwise Wine makes a new prefix there on first use.

    @staticmethod
    def temporary(directory, names):
        """The users' temporary folders, made empty: other tests' programs
        make and delete files there while the prefix is copied."""
        return [name for name in names if name == "Temp" and os.path.basename(os.path.dirname(directory)) == "users"]

    @classmethod
    def copy_file(cls, source, target):
        if source.lower().endswith(cls.SHARED_KINDS):
            try:
                os.link(source, target)
                return
            except OSError:  # another file system
                pass
        shutil.copy2(source, target)

    def env(self):
        return {"WINEPREFIX": self.path}

    def close(self):
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, **self.env()), stderr=subprocess.DEVNULL, timeout=60)
        self.temp.cleanup()
