SELECT a FROM t WHERE x = :x AND y = ':y' AND z = ? -- :komentar
