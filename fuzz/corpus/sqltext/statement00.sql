SELECT a, "B""c" FROM t WHERE x = 'O''Neil' AND y = :param -- konec
;