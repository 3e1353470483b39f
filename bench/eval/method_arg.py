import sys
class O:
    def __init__(self):
        self.n = 0
    def f(self, x):
        self.n = self.n + x
def run(p, units):
    for _ in range(units):
        p.f(1)
o = O()
run(o, int(sys.argv[1]))
print(o.n)
