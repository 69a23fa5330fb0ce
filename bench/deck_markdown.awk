# A deck's Markdown for pandoc to make a PPTX of: n slides of titles, bullets three levels deep,
# a table on every fifth slide and speaker notes. Shared by run.sh and pool.sh.
# usage: awk -v n=SLIDES -f deck_markdown.awk
BEGIN {
  srand(20240611)
  split("market revenue growth plan risk team product launch budget quarter review customer " \
        "pipeline margin hiring roadmap partner region forecast churn", w, " ")
  for (i = 1; i <= n; i++) {
    printf "# Slide %d: %s %s\n\n", i, w[int(rand() * 20) + 1], w[int(rand() * 20) + 1]
    for (j = 0; j < 6; j++) {
      printf "%" (4 * (j % 3)) "s- ", ""
      for (k = 0; k < 9; k++) printf "%s%s", w[int(rand() * 20) + 1], (k < 8 ? " " : "\n")
    }
    if (i % 5 == 0) {
      print "\n| Region | Q1 | Q2 | Q3 |\n| --- | --- | --- | --- |"
      for (r = 0; r < 6; r++) printf "| %s | %d | %d | %d |\n", w[int(rand() * 20) + 1], rand() * 999, rand() * 999, rand() * 999
    }
    printf "\n::: notes\n"
    for (k = 0; k < 40; k++) printf "%s%s", w[int(rand() * 20) + 1], (k < 39 ? " " : "\n")
    printf ":::\n\n"
  }
}
