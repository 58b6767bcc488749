#!/usr/bin/env python3
"""Writes to standard output the large test document of the DOS tests and
benchmark: 70 pages of 60 lines (build it with --lines-per-page 60), some
272 KB of prose-like text in lines of uneven width, a few of them 200
columns wide. The same bytes at every run."""
words = ("the quick brown fox jumps over a lazy dog while seven wizards quietly box jolly liquor jugs and"
         " every page of this document holds prose of uneven width").split()
seed = 12345


def rnd():
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7fffffff
    return seed


for line in range(70 * 60):
    width = 200 if rnd() % 100 < 6 else rnd() % 113
    text, length = [], 0
    while length < width:
        word = words[rnd() % len(words)]
        text.append(word)
        length += len(word) + 1
    print(" ".join(text)[:width].rstrip())
