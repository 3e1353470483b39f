# str.find of the same pattern in the same text as string_find.cpp: exact,
# and case-insensitive as lower() copies searched with find (the copies made
# once, outside the timing; "lowered" also times making them). Best of five.
import sys

sys.path.insert(0, "bench")
from timing import best_ms

text = open(sys.argv[1], encoding="utf-8").read()
pattern = open(sys.argv[2], encoding="utf-8").read()
other_case = open(sys.argv[3], encoding="utf-8").read()


def best_found_ms(search):
    best, at = best_ms(search, 5)
    assert at == len(text.rstrip(" ")) - len(pattern)
    return best


lower_text, lower_pattern = text.lower(), other_case.lower()
sensitive = best_found_ms(lambda: text.find(pattern))
insensitive = best_found_ms(lambda: lower_text.find(lower_pattern))
lowered = best_found_ms(lambda: text.lower().find(other_case.lower()))
print("python %.3f %.3f %.3f" % (sensitive, insensitive, lowered))
