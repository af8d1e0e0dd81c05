"""Files inside a folder the tools own (a sweep's OUTPUT, a chain's folder), reached through
folder descriptors that never follow a symbolic link: a link found there is refused, named."""
import os
import stat

_DIR_FLAGS = os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC
_NEW_FLAGS = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC


class Refused(Exception):
    """Something in the tree cannot be used as it is (a link, a file where a folder belongs)."""


def shown(path):
    """A path as a message shows it: control characters written as \\xNN, so it keeps one line."""
    return "".join(c if c.isprintable() or c == " " else "\\x%02x" % (ord(c) & 0xFF) for c in path)


class Tree:
    """One folder, open; every name below it is taken one step at a time, never through a link."""

    def __init__(self, fd, path):
        self.fd = fd
        self.path = path

    @classmethod
    def open_root(cls, path, make=False):
        """The folder the user named (a link the user names is the user's choice, so followed)."""
        if make:
            os.makedirs(path, exist_ok=True)
        fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
        return cls(fd, os.path.abspath(path))

    def close(self):
        os.close(self.fd)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def where(self, leaf):
        return os.path.join(self.path, leaf)

    def kind(self, leaf):
        """'link', 'dir', 'file', 'other' or None for a name that is not there."""
        try:
            mode = os.stat(leaf, dir_fd=self.fd, follow_symlinks=False).st_mode
        except FileNotFoundError:
            return None
        if stat.S_ISLNK(mode):
            return "link"
        if stat.S_ISDIR(mode):
            return "dir"
        return "file" if stat.S_ISREG(mode) else "other"

    def refuse_link(self, leaf):
        if self.kind(leaf) == "link":
            raise Refused("%s is a symbolic link: refused (nothing is written through a link)"
                          % shown(self.where(leaf)))

    def folder(self, leaf, make=False):
        """The folder leaf below this one, made when asked; a link or a file there is refused."""
        kind = self.kind(leaf)
        if kind is None and make:
            try:
                os.mkdir(leaf, 0o777, dir_fd=self.fd)
            except FileExistsError:
                pass
            kind = self.kind(leaf)
        if kind == "link":
            self.refuse_link(leaf)
        if kind != "dir":
            raise Refused("%s is not a folder" % shown(self.where(leaf)))
        return Tree(os.open(leaf, _DIR_FLAGS, dir_fd=self.fd), self.where(leaf))

    def links(self):
        """The names of the links directly in this folder."""
        return sorted(n for n in os.listdir(self.fd) if self.kind(n) == "link")

    def read(self, leaf):
        """The bytes of a file, None when it is not there; a link is refused."""
        try:
            fd = os.open(leaf, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC, dir_fd=self.fd)
        except FileNotFoundError:
            return None
        except OSError:
            self.refuse_link(leaf)
            raise
        with os.fdopen(fd, "rb") as f:
            return f.read()

    def remove(self, leaf):
        """Removes a file (a link is refused, not removed: the user may have put it there)."""
        kind = self.kind(leaf)
        if kind == "link":
            self.refuse_link(leaf)
        if kind is not None:
            os.unlink(leaf, dir_fd=self.fd)

    def create(self, leaf, mode=0o666):
        """A new, empty file opened for writing, in place of any old one."""
        self.remove(leaf)
        return os.open(leaf, _NEW_FLAGS, mode, dir_fd=self.fd)

    def write_whole(self, leaf, data, mode=0o666):
        """Writes the file whole: a temporary file beside it, renamed over it."""
        self.refuse_link(leaf)
        part = leaf + ".part"
        fd = self.create(part, mode)
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.rename(part, leaf, src_dir_fd=self.fd, dst_dir_fd=self.fd)

    def copy_in(self, source_path, leaf):
        """A file from outside the tree copied in whole."""
        with open(source_path, "rb") as f:
            self.write_whole(leaf, f.read())

    def same(self, leaf, data):
        """Whether the file holds exactly these bytes."""
        try:
            return self.read(leaf) == data
        except (Refused, OSError):
            return False
