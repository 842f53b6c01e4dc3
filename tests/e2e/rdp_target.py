# The text window inside the remote session: a Tk Text widget with the focus that writes what it
# holds to OUTFILE every 50 ms (whole-file replace) and its process id to OUTFILE.pid. Tk pastes
# the CLIPBOARD on Ctrl+V.
import os
import sys
import tkinter

out = sys.argv[1]
with open(out + ".pid", "w") as f:
    f.write(str(os.getpid()))

root = tkinter.Tk(className="rdptarget")
root.title("rdptarget")
root.geometry("900x500+40+40")
text = tkinter.Text(root)
text.pack(fill="both", expand=True)
last = [None]


def save():
    held = text.get("1.0", "end-1c")
    if held != last[0]:
        with open(out + ".tmp", "w", encoding="utf-8") as f:
            f.write(held)
        os.replace(out + ".tmp", out)
        last[0] = held
    text.focus_force()
    root.after(50, save)


root.after(50, save)
root.mainloop()
