#!/usr/bin/env python3
"""Writes the report page's fixture (deterministic): 40 named items whose
reference has ties (a grid of multiples of 1/2) and one missing coordinate,
two embeddings (two coordinates, and one), and class labels by name with
one item unlabelled. Every host writes its page of these files and reads
the data back from it. Run from this folder."""
import random

rng = random.Random(26)
n = 40
names = [f"item{i:02d}" for i in range(n)]
with open("reference.csv", "w") as f:
    f.write("name,a,b,c\n")
    for i, name in enumerate(names):
        row = [str(rng.randint(-2, 2) / 2) for _ in range(3)]
        if i == 7:
            row[1] = "NA"
        f.write(name + "," + ",".join(row) + "\n")
with open("flat.csv", "w") as f:
    f.write("name,x,y\n")
    for name in names:
        f.write(f"{name},{rng.randint(-8, 8) / 8},{rng.randint(-8, 8) / 8}\n")
with open("line.csv", "w") as f:
    f.write("name,t\n")
    for name in names:
        f.write(f"{name},{rng.randint(0, 16) / 4}\n")
with open("labels.csv", "w") as f:
    f.write("name,class\n")
    for i, name in enumerate(names):
        f.write(f"{name},{'NA' if i == 3 else 'abc'[rng.randint(0, 2)]}\n")
