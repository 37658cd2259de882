// Deliverables made only of static parts need one source of their own.
