"""Side-by-side timing of the toolbox's routines and the peers a user would pick instead."""
