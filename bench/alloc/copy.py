import sys
n, k = int(sys.argv[1]), int(sys.argv[2])
b = list(range(1, n + 1))
c = []
for _ in range(k):
    c = b.copy()
print(len(c))
