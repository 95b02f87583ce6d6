"""A renderer's rectangle as pygame gives one: (x, y, w, h), with the names of its edges."""

from typing import NamedTuple, Tuple


class Rect(NamedTuple):
    """(x, y, w, h) on the stage, in pixels; left, top, right, bottom, width, height, size,
    topleft and center name its parts (right and bottom lie just outside it, as pygame's do)."""

    x: int
    y: int
    w: int
    h: int

    @property
    def left(self) -> int:
        """The first column inside it (x)."""
        return self.x

    @property
    def top(self) -> int:
        """The first row inside it (y)."""
        return self.y

    @property
    def right(self) -> int:
        """The first column past it (x + w)."""
        return self.x + self.w

    @property
    def bottom(self) -> int:
        """The first row past it (y + h)."""
        return self.y + self.h

    @property
    def width(self) -> int:
        """w."""
        return self.w

    @property
    def height(self) -> int:
        """h."""
        return self.h

    @property
    def size(self) -> Tuple[int, int]:
        """(w, h)."""
        return (self.w, self.h)

    @property
    def topleft(self) -> Tuple[int, int]:
        """(x, y)."""
        return (self.x, self.y)

    @property
    def center(self) -> Tuple[int, int]:
        """(x + w // 2, y + h // 2)."""
        return (self.x + self.w // 2, self.y + self.h // 2)
