import sys, time
sys.setrecursionlimit(1000000)
def f(k):
    return 0 if k == 0 else 1 + f(k - 1)
n = int(sys.argv[1])
t = time.perf_counter(); r = f(n); first = time.perf_counter() - t
t = time.perf_counter(); r = f(n); second = time.perf_counter() - t
print(r, first, second)
